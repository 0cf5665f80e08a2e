// One attachment to a door's socket shared by every browser that views the door: what the
// door sends goes to all of them unchanged, and a copy of its screen is kept cell by cell so
// a browser that joins later starts from a whole frame.
#pragma once

#include <sys/types.h>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "common/attach_protocol.h"
#include "common/view/screen_renderer.h"
#include "pc/video.h"

namespace host {

// The screen as the door's frames have drawn it.
class ScreenModel {
public:
    void apply(const Frame& frame);
    // Whether the door's first frame (always whole) has come.
    bool complete() const { return complete_; }
    // Every cell, the status row and the cursor: a frame that draws the screen from nothing.
    Frame whole() const;

private:
    std::array<CellLook, pc::VideoState::COLUMNS * pc::VideoState::ROWS> cells_{};
    std::string status_;
    CursorLook cursor_;
    bool complete_ = false;
};

struct WebMessage {
    bool binary = false;
    std::string data;
};

class DoorFanOut {
public:
    using Sink = std::function<void(const WebMessage&)>;
    enum class End { None, Taken, Ended };

    // ENDED_NOTICE: the message that tells the viewers the door has ended (when, and how its
    // page ended).
    explicit DoorFanOut(pid_t pid, std::function<std::string()> endedNotice = {})
        : pid_(pid), endedNotice_(std::move(endedNotice))
    {
    }

    // A browser starts viewing: told so, then given the screen whole when it is known (else
    // the door's first frame, whole, reaches it with the others).
    void join(int viewer, Sink sink);
    void leave(int viewer) { viewers_.erase(viewer); }
    bool empty() const { return viewers_.empty(); }

    // What the door sent; passed on to every viewer. A notice is the door's word before it
    // hangs up: another client took the console over.
    void feed(std::string_view bytes);
    // The door hung up; the viewers hear why and are let go.
    void doorHungUp();
    End end() const { return end_; }

private:
    void toAll(const WebMessage& message);

    pid_t pid_;
    std::function<std::string()> endedNotice_;
    std::map<int, Sink> viewers_;
    ScreenModel screen_;
    AttachReader reader_;
    End end_ = End::None;
};

}  // namespace host
