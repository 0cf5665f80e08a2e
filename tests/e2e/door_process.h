// The real quendrix binary started as a BBS starts a door: in its door directory, with the
// caller's line held by the test (a socket on fd 3, stdin/stdout, a telnet connection to the
// door's listen: port, or a pty behind serial:) and the sysop's console on a pty of 80 x 26.
// Both screens are rebuilt by libvterm from what the door sends.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/lines/telnet.h"
#include "tests/e2e/door_directory.h"
#include "tests/e2e/vt_screen.h"

// Door32Telnet: a telnet session on the socket at fd 3 that only the drop file names (no
// QUENDRIX_COM1), as a BBS that writes DOOR32.SYS hands it over.
enum class CallerLine { SocketFd, Stdio, Telnet, SerialPty, Door32Telnet, None };
inline void PrintTo(CallerLine line, std::ostream* out) { *out << static_cast<int>(line); }

// The caller's terminal program: a CP437 one that does not answer a cursor position request
// (ESC[6n), or one of either kind that does, as terminal emulators do.
enum class CallerTerminal { Silent, Cp437, Utf8 };

struct DoorOptions {
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;  // QUENDRIX_* and others, added last
    CallerLine caller = CallerLine::SocketFd;
    std::string lineOptions;  // appended to QUENDRIX_COM1: ",utf8"
    CallerTerminal terminal = CallerTerminal::Silent;
    // The telnet caller's receive buffer, so a caller who stops reading soon stops the door's
    // writes (0: the kernel's, which autotunes to megabytes).
    int callerReceiveBytes = 0;
    bool console = true;  // the sysop's console on a pty of 80 x 26
    unsigned short consoleRows = 26;
    bool controllingConsole = false;  // the console is the door's controlling terminal (tty)
    std::vector<std::string> unset;   // variables the door does not get
    std::string program;              // run instead of the door, as a BBS runs a door script

    DoorOptions& withArguments(std::vector<std::string> words)
    {
        arguments = std::move(words);
        return *this;
    }
    DoorOptions& with(const std::string& variable, const std::string& value)
    {
        environment[variable] = value;
        return *this;
    }
    DoorOptions& on(CallerLine line)
    {
        caller = line;
        return *this;
    }
    DoorOptions& withLineOptions(std::string options)
    {
        lineOptions = std::move(options);
        return *this;
    }
    DoorOptions& withTerminal(CallerTerminal kind)
    {
        terminal = kind;
        return *this;
    }
    DoorOptions& withCallerReceiveBytes(int bytes)
    {
        callerReceiveBytes = bytes;
        return *this;
    }
    DoorOptions& withoutConsole()
    {
        console = false;
        return *this;
    }
    // stderr on the caller's stdio line too, as a BBS that hands a door one pty or socket does.
    bool stderrOnTheLine = false;
    DoorOptions& withStderrOnTheLine()
    {
        stderrOnTheLine = true;
        return *this;
    }
    DoorOptions& withConsoleRows(unsigned short rows)
    {
        consoleRows = rows;
        return *this;
    }
    // As a sysop runs it from his terminal: QUENDRIX_CONSOLE=tty, resizes come as SIGWINCH.
    DoorOptions& withControllingConsole()
    {
        controllingConsole = true;
        return *this;
    }
    DoorOptions& through(std::string script)
    {
        program = std::move(script);
        return *this;
    }
    DoorOptions& without(const std::string& variable)
    {
        unset.push_back(variable);
        return *this;
    }
    // A file the door inherits open for reading on a descriptor of its own, as a BBS may leave one.
    int openFileFd = -1;
    std::filesystem::path openFile;
    DoorOptions& withOpenFile(int fd, std::filesystem::path path)
    {
        openFileFd = fd;
        openFile = std::move(path);
        return *this;
    }
    // RLIMIT_FSIZE of the door, as ulimit -f sets it (in bytes here).
    std::optional<rlim_t> fileSizeLimit;
    DoorOptions& withFileSizeLimit(rlim_t bytes)
    {
        fileSizeLimit = bytes;
        return *this;
    }
};

// A loopback port nobody listens on now.
int freeLoopbackPort();

// The sysop's keys as xterm sends them.
namespace sysop_key {
inline constexpr std::string_view F1 = "\x1bOP";
inline constexpr std::string_view F2 = "\x1bOQ";
inline constexpr std::string_view F7 = "\x1b[18~";
inline constexpr std::string_view F8 = "\x1b[19~";
inline constexpr std::string_view F10 = "\x1b[21~";
inline constexpr std::string_view SCROLL_LOCK = "\x0c";
}  // namespace sysop_key

using Millis = std::chrono::milliseconds;
inline constexpr Millis WAIT_DEFAULT{15000};

class DoorProcess {
public:
    DoorProcess(const DoorDirectory& directory, DoorOptions options = {});
    ~DoorProcess();
    DoorProcess(const DoorProcess&) = delete;
    DoorProcess& operator=(const DoorProcess&) = delete;

    // The caller's keys, encoded for the line (FFh doubled on telnet).
    void typeCaller(std::string_view bytes);
    // Bytes as they go on the wire, telnet commands included; what the door has not taken
    // within the time is left unsent.
    // Returns how many were sent.
    size_t sendCallerWire(std::string_view bytes, Millis timeout = WAIT_DEFAULT);
    void typeSysop(std::string_view bytes);
    // ESC alone, held apart so the view cannot take it for the start of a function key.
    void typeSysopEscape();
    void hangUp();  // the caller's side closes: carrier lost
    // The sysop's terminal changes its size, as a window does; the kernel tells its group.
    void resizeConsole(unsigned short columns, unsigned short rows);
    // The sysop's terminal goes away (its pty closed, as a dropped ssh session's).
    void hangUpConsole();
    // The door still holds a descriptor of the console's terminal.
    bool holdsConsole() const;
    void signal(int signo);
    // To the door's process group, as the shell that started it passes its own hang-up on.
    void signalGroup(int signo);
    // Stops reading the caller's line, so the door's output backs up in the kernel.
    void stopReadingCaller() { readCaller_ = false; }
    void resumeReadingCaller() { readCaller_ = true; }

    // Reads what both sides received until the condition holds or the time is up.
    bool waitFor(const std::function<bool()>& condition, Millis timeout = WAIT_DEFAULT);
    bool waitForCaller(std::string_view text, Millis timeout = WAIT_DEFAULT);
    bool waitForSysop(std::string_view text, Millis timeout = WAIT_DEFAULT);
    // Reads for the given time, whatever comes.
    void settle(Millis time);
    // The exit status once the process has ended within the time: the exit code, or 128 plus
    // the signal that ended it.
    std::optional<int> waitExit(Millis timeout = WAIT_DEFAULT);

    VtScreen& callerScreen() { return caller_; }
    VtScreen& sysopScreen() { return sysop_; }
    // What the caller received, freed of telnet commands.
    const std::string& callerBytes() const { return callerBytes_; }
    // What the caller received as it came on the wire.
    const std::string& callerWire() const { return callerWire_; }
    const std::string& sysopBytes() const { return sysopBytes_; }
    // The caller's screen as it stood just before the last time marker was received.
    std::unique_ptr<VtScreen> callerScreenBefore(std::string_view marker) const;
    // What the door wrote on its stderr (its messages about the Linux settings).
    std::string stderrText() const;
    bool telnet() const { return options_.caller == CallerLine::Telnet || options_.caller == CallerLine::Door32Telnet; }
    // Runs a program (lrzsz's rz) in dir as the caller's terminal program: its stdin and
    // stdout relayed to the caller's line (through the telnet codec on a telnet line), what
    // the door sends recorded as ever, the sysop's side read meanwhile. Its exit status, or
    // nothing when it did not end within the time.
    std::optional<int> runOnCallerLine(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                                       Millis timeout);
    // The door's end of a serial: pty, as the door set it up.
    termios serialLineMode() const;

    // After the end: the sysop's terminal has its modes back, has left the alternate screen
    // and shows the cursor.
    bool consoleRestored() const;

private:
    void start(const DoorDirectory& directory);
    void connectTelnet(int port);
    void pump(Millis timeout);
    void takeCallerBytes(std::string_view wire);
    void showCaller(std::string_view data);
    size_t writeCaller(std::string_view wire, Millis timeout = Millis::max());
    void relayRound(int programFd);
    void readConsole();

    DoorOptions options_;
    pid_t pid_ = -1;
    int callerFd_ = -1;
    int doorSideFd_ = -1;  // the door's end until it has started
    int serialSlave_ = -1;
    std::string serialPath_;
    int consoleFd_ = -1;
    int consoleSlave_ = -1;  // held so its modes can be read after the end
    std::string consolePath_;
    std::string runtimeDirectory_;  // its XDG_RUNTIME_DIR, unless the test gives one
    termios consoleModeAtStart_{};
    std::string stderrPath_;
    bool readCaller_ = true;
    host::TelnetState telnet_;
    std::optional<int> exitStatus_;
    VtScreen caller_{25, 80};
    VtScreen sysop_{26, 80, false};
    std::string callerBytes_;
    std::string callerWire_;
    std::string sysopBytes_;
};

// Processes the test process has as children (the door's orphans come here: the test is
// their subreaper) other than those given, zombies included.
std::vector<pid_t> strayProcesses(const std::vector<pid_t>& known = {});
