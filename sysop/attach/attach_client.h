// The sysop's attach client: `quendrix attach [SOCKET]` shows a door's local screen on the
// sysop's own terminal through the door's socket console, drawn by the terminal view's own
// renderer output and curses screen, and sends the terminal's keys as the view decodes them.
// `quendrix attach --list` lists the sysop's running doors. Ctrl-R opens a line on the status
// row for a reply to the door's page; a page that starts at another door of the sysop's shows
// as a line there until his next key.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/attach_protocol.h"
#include "common/view/curses_screen.h"
#include "common/view/keys.h"

namespace host {

// Leaves the door to itself: Ctrl-], as telnet has it.
inline constexpr char32_t DETACH_KEY = 0x1D;

// Opens the reply line.
inline constexpr char32_t REPLY_KEY = 0x12;

// The hint the client adds to the view's own row, which it fills to the last column.
inline constexpr std::string_view CLIENT_KEYS_HINT = "  ^] detaches  ^R replies";

// The reply line: the text typed (as the sysop's keys reach a door, code page 437), and Tab's
// place among the ready replies.
struct ReplyLine {
    std::string cp437;
    size_t ready = 0;  // the next ready reply Tab puts in
};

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
    // The .info of the door attached to.
    const std::string& infoPath() const { return infoPath_; }
    // Draws what the door sent, rings its bells. False once the door has hung up.
    bool serviceDoor(CursesScreen& screen);
    // Sends what the sysop typed. False once the sysop detached (or the door is gone).
    bool serviceTerminal(CursesScreen& screen);
    // Shows a line of the client's own on the status row until the sysop's next key.
    void showNotice(CursesScreen& screen, std::string line);
    // Why the session ended, for the sysop.
    const std::string& endText() const { return endText_; }

private:
    AttachClient() = default;
    bool receive();
    void handle(const AttachMessage& message, CursesScreen& screen);
    void sendToDoor(AttachMessageType type, std::string_view payload = {});
    void end(std::string text);
    // The open reply line takes a key's character: Enter sends, Esc cancels, Tab puts in the
    // next ready reply, Backspace deletes.
    void editReply(uint8_t ascii);
    // Row 26 as it should read now: the reply line, a notice or the door's own.
    void drawStatus(CursesScreen& screen);

    int fd_ = -1;
    std::string infoPath_;
    AttachReader reader_;
    std::optional<AttachMessage> first_;  // the word connect waited for
    std::vector<TerminalInput> pending_;
    bool tooSmall_ = false;
    std::string doorStatus_;  // the door's status row with the client's hint
    CursorLook doorCursor_;   // where the door's last frame left the cursor
    std::string notice_;
    std::optional<ReplyLine> reply_;
    bool ended_ = false;
    std::string endText_;
};

struct AttachOptions {
    std::vector<std::string> doorDirectories;  // where --list and the default look, and pages are followed
    std::string terminalPath = "/dev/tty";     // the sysop's terminal
};

// `quendrix attach` with the words after "attach"; returns the exit code. Asks on in/out
// which door to take when several run.
int attachCommand(const std::vector<std::string>& words, const AttachOptions& options, std::istream& in,
                  std::ostream& out, std::ostream& err);

}  // namespace host
