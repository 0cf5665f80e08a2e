// Wiring one PC from the environment. Every setting is checked before anything is opened,
// so a mistake is reported before the door starts and before a caller is waited for.
#include "host/machine.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host/attach/door_registry.h"
#include "host/lines/line_config.h"
#include "host/signals.h"
#include "pc/fossil.h"

namespace host {
namespace {

std::string valueOf(const Environment& environment, const std::string& name)
{
    const char* value = environment(name.c_str());
    return value != nullptr ? value : "";
}

// The process's controlling terminal as a device number, 0 when it has none.
dev_t controllingTerminal()
{
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t afterName = text.rfind(')');  // the command name may hold blanks and parentheses
    if (afterName == std::string::npos) return 0;
    std::istringstream fields(text.substr(afterName + 1));
    std::string state;
    long parent = 0, group = 0, session = 0;
    unsigned long ttyNumber = 0;
    fields >> state >> parent >> group >> session >> ttyNumber;
    if (ttyNumber == 0) return 0;
    return makedev((ttyNumber >> 8) & 0xFFF, (ttyNumber & 0xFF) | ((ttyNumber >> 12) & 0xFFF00));
}

bool waitsForCaller(LineKind kind) { return kind == LineKind::Listen || kind == LineKind::Pty; }

bool isDevice(int fd, dev_t device)
{
    struct stat info{};
    return fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == device;
}

bool lineUses(const LineValue& parsed, dev_t device)
{
    switch (parsed.kind) {
    case LineKind::Stdio: return isDevice(STDIN_FILENO, device) || isDevice(STDOUT_FILENO, device);
    case LineKind::Fd: return isDevice(parsed.fd, device);
    case LineKind::Serial: {
        struct stat info{};
        return stat(parsed.device.c_str(), &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == device;
    }
    default: return false;
    }
}

// The console of kind, with its socket named after this process in the per-user directory
// of doors: whatever terminal stands behind the door, the sysop can reach it there.
void useDoorSocket(const Environment& environment, MachineSettings& settings, ConsoleKind kind)
{
    settings.console = kind;
    settings.socketDirectory = doorDirectory(environment("XDG_RUNTIME_DIR"));
    settings.consolePath = doorSocketPath(settings.socketDirectory, getpid());
}

bool readConsole(const Environment& environment, const std::string& value, MachineSettings& settings,
                 std::string& error)
{
    settings.consoleGiven = true;
    if (value == "socket") {
        useDoorSocket(environment, settings, ConsoleKind::Socket);
    } else if (value.starts_with("socket:") && value.size() > 7) {
        settings.console = ConsoleKind::Socket;
        settings.consolePath = value.substr(7);
    } else if (value == "tty") {
        useDoorSocket(environment, settings, ConsoleKind::Tty);
    } else if (value.starts_with("tty:") && value.size() > 4) {
        useDoorSocket(environment, settings, ConsoleKind::Path);
        settings.terminalPath = value.substr(4);
    } else if (value == "none") {
        settings.console = ConsoleKind::None;
    } else {
        error = "QUENDRIX_CONSOLE=" + value + ": expected tty, tty:PATH, socket, socket:PATH or none";
        return false;
    }
    return true;
}

// The console that cannot be opened, named as the variable would name it.
std::string consoleError(const MachineSettings& settings, const std::string& value, const std::string& reason)
{
    return "QUENDRIX_CONSOLE=" + value + (settings.consoleGiven ? "" : " (the default)") + ": " + reason +
           (settings.consoleGiven ? "" : "; QUENDRIX_CONSOLE=none runs the door without it");
}

// The descriptors open now, at the start: what the BBS handed on, not what the door opens.
std::vector<int> openDescriptors()
{
    std::vector<int> open;
    DIR* directory = opendir("/proc/self/fd");
    if (directory == nullptr) return open;
    while (const dirent* entry = readdir(directory)) {
        if (entry->d_name[0] == '.') continue;
        int fd = std::atoi(entry->d_name);
        if (fd != dirfd(directory)) open.push_back(fd);
    }
    closedir(directory);
    return open;
}

// The caller's descriptor that a drop file names, opened as the line of a port that has none.
class InheritedLines final : public pc::LineOpener {
public:
    InheritedLines(std::array<std::unique_ptr<pc::Line>, 4>& lines, std::vector<int> inherited)
        : lines_(lines), inherited_(std::move(inherited))
    {
    }

    pc::Line* openInherited(int com, int fd, bool telnet, std::string& error) override
    {
        if (com < 1 || com > static_cast<int>(lines_.size()) || lines_[com - 1]) {
            error = "COM" + std::to_string(com) + " cannot take an inherited descriptor";
            return nullptr;
        }
        // One of the door's own descriptors is no caller's, whatever number the drop file gives.
        if (std::find(inherited_.begin(), inherited_.end(), fd) == inherited_.end()) {
            error = "descriptor " + std::to_string(fd) + " is not open";
            return nullptr;
        }
        std::string port = "COM" + std::to_string(com);
        lines_[com - 1] = openLine("fd:" + std::to_string(fd) + (telnet ? ",telnet" : ",raw"), error, port);
        return lines_[com - 1].get();
    }

private:
    std::array<std::unique_ptr<pc::Line>, 4>& lines_;
    std::vector<int> inherited_;
};

}  // namespace

bool controllingTerminalFree(const std::array<std::string, 4>& lines)
{
    dev_t terminal = controllingTerminal();
    if (terminal == 0) return false;
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    // A door started in the background (quendrix &) would be stopped by its first write.
    bool foreground = tcgetpgrp(fd) == getpgrp();
    close(fd);
    if (!foreground) return false;
    for (const std::string& value : lines) {
        LineValue parsed;
        std::string ignored;
        if (!value.empty() && parseLineValue(value, parsed, ignored) && lineUses(parsed, terminal)) return false;
    }
    return true;
}

bool readMachineSettings(const Environment& environment, MachineSettings& settings, std::string& error)
{
    settings = MachineSettings{};
    for (size_t i = 0; i < settings.lines.size(); ++i) {
        std::string name = "QUENDRIX_COM" + std::to_string(i + 1);
        std::string value = valueOf(environment, name);
        LineValue parsed;
        std::string reason;
        if (!value.empty() && !parseLineValue(value, parsed, reason)) {
            error = name + "=" + value + ": " + reason;
            return false;
        }
        settings.lines[i] = value;
    }
    if (const char* console = environment("QUENDRIX_CONSOLE"); console != nullptr) {
        if (!readConsole(environment, console, settings, error)) return false;
    } else {
        useDoorSocket(environment, settings,
                      controllingTerminalFree(settings.lines) ? ConsoleKind::Tty : ConsoleKind::Socket);
    }
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        settings.drives[letter - 'A'] = valueOf(environment, std::string("QUENDRIX_DRIVE_") + letter);
    }
    settings.shell = valueOf(environment, "QUENDRIX_SHELL");
    if (settings.shell.empty()) settings.shell = valueOf(environment, "SHELL");
    if (settings.shell.empty()) settings.shell = "/bin/sh";
    settings.pageAlert = valueOf(environment, "QUENDRIX_PAGE_ALERT");
    return true;
}

std::unique_ptr<HostMachine> HostMachine::build(const MachineSettings& settings, std::vector<std::string> arguments,
                                                std::string& error)
{
    std::vector<int> inherited = openDescriptors();
    std::unique_ptr<HostMachine> machine(new HostMachine());
    pc::Pc& pc = machine->pc_;
    // The lines that open at once, then the console, then the lines that wait for their
    // caller: every setting is checked, and the console opened, before a caller is answered.
    for (bool waiting : {false, true}) {
        if (waiting && !machine->openConsole(settings, error)) return nullptr;
        for (size_t i = 0; i < settings.lines.size(); ++i) {
            LineValue parsed;
            std::string reason;
            if (settings.lines[i].empty() || !parseLineValue(settings.lines[i], parsed, reason) ||
                waitsForCaller(parsed.kind) != waiting) {
                continue;
            }
            // The sysop's terminal is his own while the line waits: he reads what it waits
            // for, and Ctrl-C ends the wait.
            if (waiting && machine->view_) machine->view_->stepAside();
            // A sysop's `quendrix attach --list` sees the door while it waits.
            if (waiting && machine->socketConsole_) {
                machine->socketConsole_->publish(DoorInfo{0, "", std::string(WAITING_FOR_CALLER)});
            }
            std::string port = "COM" + std::to_string(i + 1);
            machine->lines_[i] = openLine(settings.lines[i], reason, port);
            if (!machine->lines_[i]) {
                error = "QUENDRIX_" + port + "=" + settings.lines[i] + ": " + reason;
                return nullptr;
            }
            pc.attachLine(static_cast<int>(i + 1), machine->lines_[i].get());
        }
    }
    if (machine->view_) machine->view_->comeBack();
    pc::installFossil(pc);
    for (size_t i = 0; i < settings.drives.size(); ++i) {
        if (!settings.drives[i].empty()) pc.setDrive(static_cast<char>('A' + i), settings.drives[i]);
    }
    if (machine->view_ || machine->socketConsole_) {
        machine->consoles_ = std::make_unique<SysopConsoles>(machine->view_.get(), machine->socketConsole_.get());
    }
    TerminalView* terminal = machine->view_.get();
    machine->runner_ = std::make_unique<ProcessRunner>(settings.shell, terminal != nullptr ? terminal->terminalFd() : -1,
                                                       [terminal] { return terminal != nullptr && terminal->sysopAtIt(); });
    // Only the terminal of a sysop who ran the door in it is lost for good, and with it the
    // call that only he could have answered: a client that leaves a socket console is no
    // hang-up, and the next attach answers the door, a local logon's prompt included.
    machine->watch_ = std::make_unique<ProgramWatch>(pc, machine->consoles_.get(),
                                                     [terminal] { return terminal != nullptr && terminal->hungUp(); });
    if (!settings.pageAlert.empty()) machine->pageAlert_ = std::make_unique<PageAlert>(settings.pageAlert);
    machine->callNotices_ = std::make_unique<CallNotices>(machine->socketConsole_.get(), machine->pageAlert_.get());
    pc.attachCallWatch(machine->callNotices_.get());
    pc.attachView(machine->watch_.get());
    pc.attachRunner(machine->runner_.get());
    machine->lineOpener_ = std::make_unique<InheritedLines>(machine->lines_, std::move(inherited));
    pc.attachLineOpener(machine->lineOpener_.get());
    pc.setCommandLine(std::move(arguments));
    return machine;
}

bool HostMachine::openConsole(const MachineSettings& settings, std::string& error)
{
    if (settings.console == ConsoleKind::None) return true;
    std::string reason;
    const bool terminal = settings.console != ConsoleKind::Socket;
    const std::string device = settings.console == ConsoleKind::Tty ? "/dev/tty" : settings.terminalPath;
    // The console as the variable would name it.
    std::string value = "socket:" + settings.consolePath;
    if (settings.console == ConsoleKind::Tty) value = "tty";
    if (settings.console == ConsoleKind::Path) value = "tty:" + device;
    if (terminal) {
        view_ = TerminalView::open(device, reason);
        if (!view_) {
            error = consoleError(settings, value, reason);
            return false;
        }
    }
    if (settings.socketDirectory.empty() || prepareDoorDirectory(settings.socketDirectory, reason)) {
        socketConsole_ = SocketConsole::open(settings.consolePath, reason);
    }
    if (!socketConsole_) {
        error = consoleError(settings, value, (terminal ? "its socket " + settings.consolePath + ": " : "") + reason);
        return false;
    }
    return true;
}

int HostMachine::finish(int code)
{
    watch_->restore();
    for (std::unique_ptr<pc::Line>& line : lines_) {
        if (line) line->drain();
    }
    int signo = watch_->endingSignal() != 0 ? watch_->endingSignal() : terminateSignal();
    if (signo != 0) endBySignal(signo);
    return code;
}

}  // namespace host
