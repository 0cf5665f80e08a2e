// The attach client's session and its command. The client keeps no copy of the screen: the
// door's renderer diffs against what this client was sent, and a client that lost what it
// showed (a resize, a too-small terminal) asks the door to send everything again.
#include "sysop/attach/attach_client.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "common/door_connection.h"
#include "common/door_registry.h"
#include "sysop/attach/other_pages.h"
#include "common/hangup.h"
#include "common/log_line.h"
#include "common/signals.h"
#include "common/wait_set.h"

namespace host {
namespace {

constexpr size_t PENDING_INPUTS = 8;
constexpr std::string_view REPLY_PROMPT = "Reply (Tab: ready ones, Enter sends, Esc cancels): ";
constexpr uint8_t ESCAPE = 0x1B;
constexpr size_t READ_CHUNK = 65536;

std::string printable(std::string_view text)
{
    std::string out;
    for (char ch : text) out.push_back(ch >= 0x20 && ch <= 0x7E ? ch : '?');
    return out;
}

// Waits until fd is readable or a signal asks the client to end; false for the signal.
bool waitReadable(int fd)
{
    const uint32_t hangups = hangupCount();
    WaitSet set;
    set.add(fd, POLLIN);
    for (;;) {
        if (terminateSignal() != 0 || hangupCount() != hangups) return false;
        if (set.wait() == Woke::Ready) return true;
    }
}

void listDoors(const std::vector<RunningDoor>& doors, std::ostream& out, bool numbered)
{
    out << (numbered ? "     " : "") << std::left << std::setw(8) << "PID" << std::setw(6) << "NODE" << std::setw(22)
        << "STATE" << "CALLER\n";
    for (size_t i = 0; i < doors.size(); ++i) {
        const RunningDoor& door = doors[i];
        if (numbered) out << std::right << std::setw(3) << i + 1 << ") ";
        const std::string node = door.info.node != 0 ? std::to_string(door.info.node) : "-";  // no caller yet
        out << std::left << std::setw(8) << door.pid << std::setw(6) << node << std::setw(22)
            << door.info.state << door.info.caller << '\n';
    }
}

// The running doors in the sysop's directories; says on err which directory it did not trust.
std::vector<RunningDoor> doorsOf(const AttachOptions& options, std::ostream& err)
{
    std::vector<std::string> refused;
    std::vector<RunningDoor> doors = runningDoors(options.doorDirectories, refused);
    for (const std::string& reason : refused) writeLogLine(err, reason + "; not looking there");
    return doors;
}

// Where the client looked, for its word that no door runs.
std::string lookedIn(const AttachOptions& options)
{
    std::string text = "(none in ";
    for (size_t i = 0; i < options.doorDirectories.size(); ++i) {
        text += (i == 0 ? "" : " or ") + options.doorDirectories[i];
    }
    return text + ")";
}

// The sysop's pick among the doors, from 1; 0 when the answer names none (said on err).
size_t askWhichDoor(const std::vector<RunningDoor>& doors, std::istream& in, std::ostream& out, std::ostream& err)
{
    listDoors(doors, out, true);
    out << "Attach to which door (1-" << doors.size() << ")? " << std::flush;
    std::string answer;
    std::getline(in, answer);
    size_t choice = 0;
    try {
        choice = std::stoul(answer);
    } catch (const std::exception&) {
        choice = 0;
    }
    if (choice < 1 || choice > doors.size()) {
        writeLogLine(err, "no door " + printable(answer));
        return 0;
    }
    return choice;
}

bool listed(const std::vector<RunningDoor>& doors, pid_t pid)
{
    return std::any_of(doors.begin(), doors.end(), [pid](const RunningDoor& door) { return door.pid == pid; });
}

// The one door running, or the one the sysop picks. A picked door that ends before it lets
// us in is said, and the sysop picks again from the doors running now, so that his next keys
// go to a door and not to his shell. nullptr when none was attached (said on err).
std::unique_ptr<AttachClient> attachToChosen(const AttachOptions& options, std::istream& in, std::ostream& out,
                                             std::ostream& err)
{
    std::vector<RunningDoor> doors = doorsOf(options, err);
    const bool asking = doors.size() > 1;
    for (;;) {
        if (doors.empty()) {
            writeLogLine(err, "no door of yours is running " + lookedIn(options));
            return nullptr;
        }
        const size_t choice = asking ? askWhichDoor(doors, in, out, err) : 1;
        if (choice == 0) return nullptr;
        const RunningDoor door = doors[choice - 1];
        std::string error;
        std::unique_ptr<AttachClient> client = AttachClient::connect(door.socketPath, err, error);
        if (client) return client;
        std::ostringstream saidBefore;  // which directories it does not trust, said above
        doors = doorsOf(options, saidBefore);
        if (!asking || listed(doors, door.pid)) {
            err << error << '\n';
            return nullptr;
        }
        writeLogLine(err, "the door you picked (pid " + std::to_string(door.pid) + ") has ended meanwhile");
    }
}

// Runs the session on the sysop's terminal until it ends, following the sysop's other doors
// for their pages; returns the exit code.
int runSession(AttachClient& client, const std::string& ownInfo, const AttachOptions& options, std::ostream& err)
{
    const std::string& terminalPath = options.terminalPath;
    int terminal = open(terminalPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0 || !isatty(terminal)) {
        writeLogLine(err, "attach needs a terminal: " + terminalPath + ": " +
                              (terminal < 0 ? std::strerror(errno) : "not a terminal"));
        if (terminal >= 0) close(terminal);
        return 1;
    }
    std::string error;
    std::unique_ptr<CursesScreen> screen = CursesScreen::open(terminal, error);
    if (!screen) {
        writeLogLine(err, terminalPath + ": " + error);
        close(terminal);
        return 1;
    }
    const uint32_t hangups = hangupCount();
    OtherPages others(options.doorDirectories, ownInfo);
    std::string ending;
    for (;;) {
        if (!client.serviceDoor(*screen) || !client.serviceTerminal(*screen)) {
            ending = client.endText();
            break;
        }
        if (std::string notice; others.next(notice)) client.showNotice(*screen, std::move(notice));
        if (terminateSignal() != 0 || hangupCount() != hangups) break;
        // The terminal's keys, its resize and its hang-up wake it, another door, and signals.
        WaitSet set;
        set.add(client.socketFd(), POLLIN);
        set.add(screen->waitFd(), POLLIN);
        set.add(others.fd(), POLLIN);
        set.wait();
    }
    screen->end();
    screen.reset();
    close(terminal);
    if (!ending.empty()) err << ending << '\n';
    if (int signo = terminateSignal(); signo != 0) endBySignal(signo);
    return 0;
}

}  // namespace

std::unique_ptr<AttachClient> AttachClient::connect(const std::string& socketPath, std::ostream& progress,
                                                    std::string& error)
{
    std::unique_ptr<AttachClient> client(new AttachClient());
    client->fd_ = connectToDoor(socketPath, error);
    client->infoPath_ = doorInfoPath(socketPath);
    if (client->fd_ < 0) {
        error = logLine(LogPlace::Stream, "cannot attach to " + socketPath + ": " + error);
        return nullptr;
    }
    // Until the door's first word the sysop's terminal stays as it is, so a refusal reads
    // as a plain line. A door still waiting for its caller answers once one has called.
    DoorInfo info;
    if (readDoorInfo(doorInfoPath(socketPath), info) && info.state == WAITING_FOR_CALLER) {
        writeLogLine(progress, "the door is waiting for a caller; its screen shows once one calls (Ctrl-C leaves)");
    }
    AttachMessage first;
    while (!client->reader_.next(first)) {
        if (client->reader_.broken() || !waitReadable(client->fd_) || !client->receive()) {
            error = logLine(LogPlace::Stream, client->reader_.broken() ? socketPath + " is not a door's socket"
                                                                      : "the door at " + socketPath + " hung up");
            return nullptr;
        }
    }
    if (first.type == AttachMessageType::Notice) {
        error = printable(first.payload);
        return nullptr;
    }
    client->first_ = std::move(first);
    return client;
}

AttachClient::~AttachClient()
{
    if (fd_ >= 0) close(fd_);
}

bool AttachClient::receive()
{
    char buffer[READ_CHUNK];
    for (;;) {
        ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            reader_.feed(std::string_view(buffer, static_cast<size_t>(n)));
            if (static_cast<size_t>(n) < sizeof buffer) return true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);  // 0: the door hung up
    }
}

bool AttachClient::serviceDoor(CursesScreen& screen)
{
    if (ended_) return false;
    const bool open = receive();
    if (first_) {
        handle(*first_, screen);
        first_.reset();
    }
    AttachMessage message;
    while (reader_.next(message)) handle(message, screen);
    if (reader_.broken()) end(logLine(LogPlace::Stream, "the door sent something this client does not understand"));
    if (!open) end(logLine(LogPlace::Stream, "the door has ended"));
    return !ended_;
}

void AttachClient::handle(const AttachMessage& message, CursesScreen& screen)
{
    switch (message.type) {
    case AttachMessageType::Frame: {
        Frame frame;
        if (!decodeFrame(message.payload, frame) || tooSmall_) return;
        if (!screen.fits()) {
            screen.showTooSmall();
            tooSmall_ = true;
            return;
        }
        if (frame.statusChanged) {
            doorStatus_ = frame.status + std::string(CLIENT_KEYS_HINT);
            frame.statusChanged = false;
        }
        if (frame.cursorChanged) doorCursor_ = frame.cursor;
        screen.draw(frame);
        drawStatus(screen);
        return;
    }
    case AttachMessageType::Bell: screen.bell(); return;
    case AttachMessageType::Notice: end(printable(message.payload)); return;
    default: return;  // the client's own kinds of message mean nothing coming back
    }
}

bool AttachClient::serviceTerminal(CursesScreen& screen)
{
    if (ended_) return false;
    TerminalInput input;
    while (pending_.size() < PENDING_INPUTS && screen.nextInput(input)) pending_.push_back(input);
    if (screen.hungUp()) end(logLine(LogPlace::Stream, "the terminal has hung up; the door goes on"));
    while (!pending_.empty() && !ended_) {
        if (!pending_[0].curses && pending_[0].value == DETACH_KEY) {
            end(logLine(LogPlace::Stream, "detached; the door goes on"));
            break;
        }
        if (!notice_.empty()) {
            notice_.clear();
            drawStatus(screen);
        }
        size_t consumed = 0;
        DecodedKey key = decodeKey(pending_, consumed);
        // The sysop cannot see the screen: what he types would go to the door blind.
        if (tooSmall_ && key.action != KeyAction::Resize) key.action = KeyAction::None;
        const uint8_t ascii = static_cast<uint8_t>(key.code & 0xFF);
        if (reply_ && key.action != KeyAction::Resize) {
            if (key.action == KeyAction::Key) editReply(ascii);
            drawStatus(screen);
        } else if (key.action == KeyAction::Key && ascii == REPLY_KEY) {
            reply_ = ReplyLine{};
            drawStatus(screen);
        } else {
            switch (key.action) {
            case KeyAction::Key: sendToDoor(AttachMessageType::Key, encodeKey(key.code)); break;
            case KeyAction::ToggleScrollLock: sendToDoor(AttachMessageType::ScrollLock); break;
            case KeyAction::Resize:
                screen.clearAll();
                tooSmall_ = !screen.fits();
                if (tooSmall_) screen.showTooSmall();
                else sendToDoor(AttachMessageType::Redraw);
                break;
            case KeyAction::None: break;
            }
        }
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(consumed));
    }
    return !ended_;
}

void AttachClient::editReply(uint8_t ascii)
{
    ReplyLine& line = *reply_;
    switch (ascii) {
    case '\r':
        if (!line.cp437.empty()) {
            sendToDoor(AttachMessageType::Reply, encodeReply(glyphText(line.cp437), line.cp437 == DECLINE_REPLY));
        }
        reply_.reset();
        return;
    case ESCAPE: reply_.reset(); return;
    case '\t':
        line.cp437 = READY_REPLIES[line.ready];
        line.ready = (line.ready + 1) % std::size(READY_REPLIES);
        return;
    case '\b':
        if (!line.cp437.empty()) line.cp437.pop_back();
        return;
    default:
        // A function key has no character; a control character is never typed into a reply.
        if (ascii >= 0x20 && ascii != 0x7F && line.cp437.size() < REPLY_CHARACTERS_MAX) {
            line.cp437.push_back(static_cast<char>(ascii));
        }
        return;
    }
}

void AttachClient::showNotice(CursesScreen& screen, std::string line)
{
    notice_ = std::move(line);
    screen.bell();
    drawStatus(screen);
}

void AttachClient::drawStatus(CursesScreen& screen)
{
    if (tooSmall_ || doorStatus_.empty()) return;
    Frame frame;
    frame.statusChanged = true;
    frame.cursorChanged = true;
    frame.cursor = doorCursor_;
    if (reply_) {
        // The end of what is typed, as much as the row shows after the prompt; ASCII on the row.
        std::string shown = printable(reply_->cp437);
        const size_t room = CursesScreen::NEEDED_COLUMNS - REPLY_PROMPT.size() - 1;
        if (shown.size() > room) shown.erase(0, shown.size() - room);
        frame.status = std::string(REPLY_PROMPT) + shown;
        frame.cursor = CursorLook{true, static_cast<uint8_t>(frame.status.size()), CursesScreen::NEEDED_ROWS - 1};
    } else {
        frame.status = notice_.empty() ? doorStatus_ : notice_;
    }
    screen.draw(frame);
}

void AttachClient::sendToDoor(AttachMessageType type, std::string_view payload)
{
    std::string bytes;
    appendMessage(bytes, type, payload);
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            end(logLine(LogPlace::Stream, "the door has ended"));
            return;
        }
        sent += static_cast<size_t>(n);
    }
}

void AttachClient::end(std::string text)
{
    if (ended_) return;
    ended_ = true;
    endText_ = std::move(text);
}

int attachCommand(const std::vector<std::string>& words, const AttachOptions& options, std::istream& in,
                  std::ostream& out, std::ostream& err)
{
    constexpr std::string_view usage = "usage: quendrix attach [SOCKET]\n       quendrix attach --list\n";
    if (words.size() == 1 && (words[0] == "--help" || words[0] == "-h")) {
        out << usage;
        return 0;
    }
    // 1, as the door has it for a bad option: a script tells it from a session's 0.
    if (words.size() > 1 || (words.size() == 1 && words[0].starts_with("-") && words[0] != "--list")) {
        if (words.size() == 1) writeLogLine(err, "unknown option " + printable(words[0]));
        err << usage;
        return 1;
    }
    if (words.size() == 1 && words[0] == "--list") {
        std::vector<RunningDoor> doors = doorsOf(options, err);
        if (doors.empty()) out << "No door of yours is running " << lookedIn(options) << ".\n";
        else listDoors(doors, out, false);
        return 0;
    }
    std::unique_ptr<AttachClient> client;
    if (words.empty()) {
        client = attachToChosen(options, in, out, err);
    } else {
        std::string error;
        client = AttachClient::connect(words[0], err, error);
        if (!client) err << error << '\n';
    }
    if (!client) return 1;
    return runSession(*client, client->infoPath(), options, err);
}

}  // namespace host
