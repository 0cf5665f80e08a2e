// The machine the door runs on, built from the environment: the host clock, the PC with its
// lines (QUENDRIX_COM1..4), the FOSSIL driver, the drives (QUENDRIX_DRIVE_C..Z), the sysop's
// socket console and terminal view (QUENDRIX_CONSOLE), the process runner (QUENDRIX_SHELL), the
// page alert (QUENDRIX_PAGE_ALERT, with QUENDRIX_WEB_URL's link), the rules of the page
// (QUENDRIX_UNANSWERED, QUENDRIX_PAGE_COOLDOWN, QUENDRIX_PAGE_HOURS) and the command line.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/console/call_notices.h"
#include "host/host_clock.h"
#include "host/lines/answering_line.h"
#include "host/console/page_alert.h"
#include "host/page_times.h"
#include "host/programs/process_runner.h"
#include "host/programs/program_watch.h"
#include "host/console/socket_console.h"
#include "common/environment.h"
#include "host/sysop_consoles.h"
#include "host/terminal_view.h"
#include "pc/pc.h"

namespace host {

// Tty and Path: a terminal view, with the socket console beside it; Socket: the socket alone.
enum class ConsoleKind : uint8_t { Tty, Path, Socket, None };

struct MachineSettings {
    std::array<std::string, 4> lines;  // the QUENDRIX_COMn values; empty: no device
    ConsoleKind console = ConsoleKind::None;
    std::string terminalPath;  // for ConsoleKind::Path
    std::string consolePath;   // the socket console's, for every kind but None
    // For a socket in the per-user directory of doors: that directory, made private at build,
    // and the user's own state directory, where the socket goes when that one is not ours.
    std::string socketDirectory;
    std::string stateDirectory;
    bool consoleGiven = false;  // QUENDRIX_CONSOLE set; else the default was chosen
    std::array<std::string, 26> drives;  // by letter, A = 0; C..Z come from the environment
    std::string shell;
    std::string pageAlert;  // the program to run when the page starts; empty: none
    std::string webUrl;     // the web console's address without its trailing slash; empty: none
    pc::PageRules pageRules;
    // Where the callers' last pages are kept for a cooldown; empty: nowhere (no home).
    std::string pageTimesDirectory;
    // A wrong setting that ends nothing (the alert's link): one line for stderr; empty: none.
    std::string warning;
    // The descriptors the door was started with, listed before it opened any of its own: a
    // drop file's handle is a caller's only when it is one of them.
    std::vector<int> inherited;
};

// The process's open descriptors now.
std::vector<int> inheritedDescriptors();

// Reads and checks every setting. False with one line that names the variable, its value and
// what is wrong with it; a wrong QUENDRIX_WEB_URL is only a warning.
bool readMachineSettings(const Environment& environment, MachineSettings& settings, std::string& error);

// The default console: a socket in the per-user directory of doors, and beside it a view on
// the controlling terminal when there is one that no line uses and the door is in its
// foreground.
bool controllingTerminalFree(const std::array<std::string, 4>& lines);

class HostMachine {
public:
    // Opens the lines that open at once and the view, and makes the lines that wait for their
    // caller (listen, pty) ready to answer when the door opens their port. nullptr with one
    // line for stderr when a device cannot be opened.
    static std::unique_ptr<HostMachine> build(const MachineSettings& settings, std::vector<std::string> arguments,
                                              std::string& error);
    HostMachine(const HostMachine&) = delete;
    HostMachine& operator=(const HostMachine&) = delete;

    pc::Pc& pc() { return pc_; }

    // After the exit chain: puts the sysop's terminal back and writes what the lines still
    // hold, so the door's error lines can follow on stderr; safe to call more than once.
    void putBack();
    // Puts back, then, when a signal asked for the end, ends the process by that signal.
    // Returns code.
    int finish(int code);

private:
    HostMachine() = default;
    // The sysop's terminal view and socket console; false with the error for stderr.
    bool openConsole(const MachineSettings& settings, std::string& error);
    // Around the wait of a line that answers its caller (setting: its QUENDRIX_COMn=value).
    AnswerHooks answerHooks(const std::string& setting);

    HostClock clock_;
    std::array<std::unique_ptr<pc::Line>, 4> lines_;
    std::unique_ptr<TerminalView> view_;
    std::unique_ptr<SocketConsole> socketConsole_;
    std::unique_ptr<SysopConsoles> consoles_;
    std::unique_ptr<PageAlert> pageAlert_;
    std::unique_ptr<CallNotices> callNotices_;
    std::unique_ptr<PageTimesFile> pageTimes_;
    std::unique_ptr<ProcessRunner> runner_;
    std::unique_ptr<ProgramWatch> watch_;
    std::unique_ptr<pc::LineOpener> lineOpener_;
    std::unique_ptr<pc::ProgramConsole> errorLines_;
    pc::Pc pc_{clock_};
    uint32_t hangupsBeforeWait_ = 0;
    int answerEndingSignal_ = 0;  // SIGHUP when a hang-up ended a line's wait for its caller
};

}  // namespace host
