// The PC speaker. It only keeps its state: the view hears it at present time, so a sweep of
// thousands of frequencies between two presents costs the view one tone.
#pragma once

#include <cstdint>

#include "pc/attachments.h"

namespace pc {

struct Speaker {
    // A sweep sets a tone thousands of times in a row, so setting one reads nothing it has
    // just written.
    void sound(uint16_t toneHz)
    {
        if (toneHz == 0) return noSound();
        hz = toneHz;
        toneSetHz = toneHz;
        toneSilences = silences;
    }
    void noSound()
    {
        hz = 0;
        ++silences;
    }
    // Tells the view what it has not heard yet: a tone set after a silence the view has not
    // heard of, or while the view hears silence, starts a tone, even one that has stopped
    // again since.
    void playTo(View& view)
    {
        if (toneSetHz != 0 && (viewHz == 0 || toneSilences != silencesHeard)) {
            if (viewHz != 0) view.tone(0);  // the silence before the new tone
            view.tone(toneSetHz);
            viewHz = toneSetHz;
        }
        if (hz != viewHz) view.tone(hz);
        viewHz = hz;
        toneSetHz = 0;
        silencesHeard = silences;
    }

    uint16_t hz = 0;  // 0: silent
    // The last tone set since the view last heard the speaker (0: none), and how many
    // silences had come by then.
    uint16_t toneSetHz = 0;
    uint32_t toneSilences = 0;
    uint32_t silences = 0;
    uint32_t silencesHeard = 0;  // by the view
    uint16_t viewHz = 0;         // what the view last heard
};

}  // namespace pc
