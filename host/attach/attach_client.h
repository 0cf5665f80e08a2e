// The sysop's attach client: `quendrix attach [SOCKET]` shows a door's local screen on the
// sysop's own terminal through the door's socket console, drawn by the terminal view's own
// renderer output and curses screen, and sends the terminal's keys as the view decodes them.
// `quendrix attach --list` lists the sysop's running doors.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/attach/attach_protocol.h"
#include "host/view/curses_screen.h"
#include "host/view/keys.h"

namespace host {

// Leaves the door to itself: Ctrl-], as telnet has it.
inline constexpr char32_t DETACH_KEY = 0x1D;

// The hint the client adds to the view's own row.
inline constexpr std::string_view DETACH_HINT = "  Ctrl-] detaches";

class AttachClient {
public:
    // Connects to the door (only to one of this user's, connectToDoor) and waits for its
    // first word: a frame once it let us in, or a notice why not; says on progress when that
    // waits for the door's caller. nullptr and the reason when it did not let us in.
    static std::unique_ptr<AttachClient> connect(const std::string& socketPath, std::ostream& progress,
                                                 std::string& error);
    ~AttachClient();
    AttachClient(const AttachClient&) = delete;
    AttachClient& operator=(const AttachClient&) = delete;

    int socketFd() const { return fd_; }
    // Draws what the door sent, rings its bells. False once the door has hung up.
    bool serviceDoor(CursesScreen& screen);
    // Sends what the sysop typed. False once the sysop detached (or the door is gone).
    bool serviceTerminal(CursesScreen& screen);
    // Why the session ended, for the sysop.
    const std::string& endText() const { return endText_; }

private:
    AttachClient() = default;
    bool receive();
    void handle(const AttachMessage& message, CursesScreen& screen);
    void sendToDoor(AttachMessageType type, std::string_view payload = {});
    void end(std::string text);

    int fd_ = -1;
    AttachReader reader_;
    std::optional<AttachMessage> first_;  // the word connect waited for
    std::vector<TerminalInput> pending_;
    bool tooSmall_ = false;
    bool ended_ = false;
    std::string endText_;
};

struct AttachOptions {
    std::vector<std::string> doorDirectories;  // where --list and the default look
    std::string terminalPath = "/dev/tty";     // the sysop's terminal
};

// `quendrix attach` with the words after "attach"; returns the exit code. Asks on in/out
// which door to take when several run.
int attachCommand(const std::vector<std::string>& words, const AttachOptions& options, std::istream& in,
                  std::ostream& out, std::ostream& err);

}  // namespace host
