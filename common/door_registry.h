// The sysop's running doors: in one directory per user that only the user may enter, each
// door has a socket named after its process (1234.sock) and beside it a small file of what
// it publishes about its call (1234.info): node, caller, state, and the page's reason and the
// caller's message while it has them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/environment.h"
#include "pc/attachments.h"

namespace host {

// $XDG_RUNTIME_DIR/quendrix when that is set, else /tmp/quendrix-<user name>.
std::string doorDirectory(const char* xdgRuntimeDir);
// The user's own place for the socket when that directory cannot be had (in /tmp another user
// may make it first): $XDG_STATE_HOME/quendrix, else ~/.local/state/quendrix ($HOME, else the
// home the user database names); empty when there is no home.
std::string stateDoorDirectory(const Environment& environment);
// Where the sysop's doors may be: the door's choice, /tmp/quendrix-<user name> (where the
// doors of a BBS started without XDG_RUNTIME_DIR, a service or cron, are), the state
// directory (that of $HOME and that of the user database's home), and the directories of this
// user named /tmp/quendrix-<user name>.XXXXXX that doors made when none of these could be had.
std::vector<std::string> doorDirectories(const Environment& environment);

// The folders above DIRECTORY, made private as a new ~/.local/state should be.
void makeParentDirectories(const std::string& directory);

// Makes the directory (mode 0700) when it is missing. An existing one must be a real
// directory of this user; it is made private, and what other users have put in it (while it
// was open to them) is removed, said in notes. False with the reason when it is not ours.
bool prepareDoorDirectory(const std::string& directory, std::string& notes, std::string& error);

// The directory the door's socket goes in: preferred when it can be had, else the state
// directory (made with its parents), else a private one of the door's own in /tmp (an earlier
// one reused). notes: lines for stderr, one saying why preferred was passed over and where the
// socket is instead. False with the reasons when none can be had.
bool openDoorDirectory(const std::string& preferred, const std::string& state, std::string& directory,
                       std::string& notes, std::string& error);

std::string doorSocketPath(const std::string& directory, pid_t pid);
// Beside the socket: PATH.sock gives PATH.info, any other PATH gives PATH.info.
std::string doorInfoPath(const std::string& socketPath);

// A text of code page 437 in UTF-8, each byte as the glyph the sysop's screen shows for it,
// so that no control byte of a caller's text reaches a terminal or a program.
std::string glyphText(std::string_view cp437);
// The same for lines joined by "\n", which stays their separator.
std::string glyphLines(std::string_view cp437);

// What the door publishes; texts in UTF-8.
struct DoorInfo {
    // Every field may be left out from the end.
    DoorInfo(uint16_t node_ = 0, std::string caller_ = {}, std::string state_ = "starting", std::string reason_ = {},
             int64_t since_ = 0)
        : node(node_), caller(std::move(caller_)), state(std::move(state_)), reason(std::move(reason_)), since(since_)
    {
    }
    uint16_t node = 0;
    std::string caller;
    std::string state = "starting";
    std::string reason;   // the page's, while the door pages and after a page nobody answered
    std::string message;  // the caller's message (lines joined by "\n"), once left
    int64_t since = 0;    // Unix seconds when the door entered its state; 0: when written
    // The page's single-use code for the alert's link, while the door pages: the web console
    // answers a link that carries it.
    std::string answerCode;
    // The page's other single-use code, for the alert's Busy action: the web console sends the
    // page the first ready reply for a request that carries it.
    std::string busyCode;
    // What tells a door that waits for its caller from another: its line's setting.
    std::string line;
    // A client holds the door's console (the web console's, or a terminal's quendrix attach).
    bool attached = false;
};

// The state of a door whose line waits for its caller (listen:, pty).
inline constexpr std::string_view WAITING_FOR_CALLER = "waiting for a caller";

DoorInfo doorInfoOf(const pc::CallReport& report);
std::string callStateName(pc::CallState state);

// Lines "node N", "caller NAME", "state STATE", "reason TEXT" (when there is one), "message
// LINE" (one for each line of the message), "answer CODE", "line SETTING" and "attached" (when
// so) and "since SECONDS"; the states are those of callStateName, with "unanswered" (the caller
// is told; with QUENDRIX_UNANSWERED=message, the caller writes a message) and "message left".
// Replaces the file at once (written beside it, then renamed), so a reader never sees half.
// Every publication is a change of state: an info with no since gets the time of writing.
bool writeDoorInfo(const std::string& path, const DoorInfo& info);
// False when the file is missing or not ours.
bool readDoorInfo(const std::string& path, DoorInfo& info);

struct RunningDoor {
    pid_t pid = 0;
    std::string socketPath;
    DoorInfo info;
};

// The doors in the directories whose process still runs, by pid. A socket left by a door that
// was killed outright is skipped, and so is one that is not this user's, and a missing
// directory; one that is not a private directory of this user is skipped with the reason in
// refused.
std::vector<RunningDoor> runningDoors(const std::vector<std::string>& directories, std::vector<std::string>& refused);
// The one door of the socket at DIRECTORY/PID.sock, checked as runningDoors checks each; false
// when it is none.
bool runningDoorAt(const std::string& socketPath, RunningDoor& door);

// The door's own user and root may attach.
bool peerAllowed(uid_t peer, uid_t owner);

}  // namespace host
