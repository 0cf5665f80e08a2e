// What the machine's idle sleeps follow: whether the door has just worked or waits for a key,
// and the clock the door keeps on its screen, whose next second (or minute) ends a sleep.
#pragma once

#include <cstdint>

namespace pc {

struct IdleClock {
    bool workedSinceRelease = false;  // a port written or a delay since the last release
    bool keyboardFoundEmpty = false;  // since the last release or delay
    bool keyWait = false;             // during a release that waits for a key
    uint8_t releasesWithoutSleep = 0;
    uint64_t sleepStartUs = 0;  // of the last release's sleep
    bool viewQuiet = false;     // the last wait watched the view's descriptor, and it stayed quiet

    // The door's clock: when it last read the time of day, and when that second ends.
    uint64_t timeReadUs = UINT64_MAX;  // never
    bool timeReadSinceSleep = false;
    uint64_t nextSecondUs = 0;
    uint64_t nextMinuteMarkUs = 0;  // the next minute mark after that reading
    int minuteMark = -1;            // none
    bool watched = false;           // the view, as the last service found it
    bool frameAwaitsClock = false;
};

}  // namespace pc
