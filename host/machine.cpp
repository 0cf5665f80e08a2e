// Wiring one PC from the environment. Every setting is checked before anything is opened,
// so a mistake is reported before the door starts and before a caller is waited for.
#include "host/machine.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>

#include "common/door_registry.h"
#include "common/web_url.h"
#include "common/error_line.h"
#include "common/hangup.h"
#include "host/lines/answering_line.h"
#include "host/lines/line_config.h"
#include "host/lines/socket_setup.h"
#include "host/page_settings.h"
#include "common/signals.h"
#include "pc/fossil.h"

namespace host {
namespace {

constexpr int EXIT_SETTING_WRONG = 1;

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
    settings.stateDirectory = stateDoorDirectory(environment);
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

// What an inherited descriptor is, for the line that says why it is no caller's.
std::string descriptorKind(int fd)
{
    struct stat info{};
    if (fstat(fd, &info) != 0) return "not open";
    if (S_ISREG(info.st_mode)) return "a file";
    if (S_ISFIFO(info.st_mode)) return "a pipe";
    if (S_ISDIR(info.st_mode)) return "a directory";
    if (S_ISCHR(info.st_mode)) return "a device that is no terminal";
    return "neither a socket nor a terminal";
}

// The caller's descriptor that a drop file names, opened as the line of a port that has none.
// Only a socket or a terminal that the door was started with is a caller's: never one of the
// door's own, nor stdio, whose caller QUENDRIX_COMn=stdio names.
class InheritedLines final : public pc::LineOpener {
public:
    InheritedLines(std::array<std::unique_ptr<pc::Line>, 4>& lines, std::vector<int> inherited)
        : lines_(lines), inherited_(std::move(inherited))
    {
    }

    pc::Line* openInherited(int com, int fd, bool telnet, std::string& error) override
    {
        std::string port = "COM" + std::to_string(com);
        const std::string descriptor = "descriptor " + std::to_string(fd);
        if (com < 1 || com > static_cast<int>(lines_.size()) || lines_[com - 1]) {
            error = port + " cannot take an inherited descriptor";
        } else if (fd >= STDIN_FILENO && fd <= STDERR_FILENO) {
            const char* stream = fd == STDIN_FILENO ? "input" : fd == STDOUT_FILENO ? "output" : "error";
            error = descriptor + " is the door's standard " + stream + ": for a caller on stdin and stdout set QUENDRIX_" +
                    port + "=stdio";
        } else if (std::find(inherited_.begin(), inherited_.end(), fd) == inherited_.end()) {
            error = descriptor + " was not open when the door started";
        } else if (!isSocket(fd) && !isatty(fd)) {
            error = descriptor + " is " + descriptorKind(fd) + ", not a caller's socket or terminal";
        } else {
            lines_[com - 1] = openLine("fd:" + std::to_string(fd) + (telnet ? ",telnet" : ",raw"), error, port);
            return lines_[com - 1].get();
        }
        return nullptr;
    }

private:
    std::array<std::unique_ptr<pc::Line>, 4>& lines_;
    std::vector<int> inherited_;
};

}  // namespace

std::vector<int> inheritedDescriptors()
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
    if (!readPageRules(environment, settings.pageRules, error)) return false;
    if (settings.pageRules.cooldownMinutes != 0) settings.pageTimesDirectory = stateDoorDirectory(environment);
    // The alert is optional, and so is its link: a wrong address costs the link, not the door.
    if (std::string web = valueOf(environment, "QUENDRIX_WEB_URL"); !web.empty()) {
        std::string reason;
        if (!readWebUrl(web, settings.webUrl, reason)) {
            std::replace_if(web.begin(), web.end(), [](char ch) { return ch == '\n'; }, '?');  // one line
            settings.warning = "QUENDRIX_WEB_URL=" + web + ": " + reason + "; the page alert gets no QUENDRIX_ANSWER_URL";
        }
    }
    return true;
}

std::unique_ptr<HostMachine> HostMachine::build(const MachineSettings& settings, std::vector<std::string> arguments,
                                                std::string& error)
{
    std::unique_ptr<HostMachine> machine(new HostMachine());
    pc::Pc& pc = machine->pc_;
    // The lines that open at once, then the console, then the lines that wait for their
    // caller, made ready to answer when the door opens their port: every setting is checked,
    // the console opened, and the control file and the drop file read, before a caller is
    // answered.
    for (bool waiting : {false, true}) {
        if (waiting && !machine->openConsole(settings, error)) return nullptr;
        for (size_t i = 0; i < settings.lines.size(); ++i) {
            LineValue parsed;
            std::string reason;
            if (settings.lines[i].empty() || !parseLineValue(settings.lines[i], parsed, reason) ||
                waitsForCaller(parsed.kind) != waiting) {
                continue;
            }
            std::string port = "COM" + std::to_string(i + 1);
            const std::string setting = "QUENDRIX_" + port + "=" + settings.lines[i];
            if (waiting) {
                std::unique_ptr<AnsweringLine> line = AnsweringLine::prepare(parsed, port, reason);
                if (line) line->setHooks(machine->answerHooks(setting));
                machine->lines_[i] = std::move(line);
            } else {
                machine->lines_[i] = openLine(settings.lines[i], reason, port);
            }
            if (!machine->lines_[i]) {
                error = setting + ": " + reason;
                return nullptr;
            }
            pc.attachLine(static_cast<int>(i + 1), machine->lines_[i].get());
        }
    }
    pc::installFossil(pc);
    // Absolute, so a path the door names for the sysop (a drop file it looked for) says where.
    std::error_code ignored;
    if (std::filesystem::path here = std::filesystem::current_path(ignored); !here.empty()) pc.setCurrentDirectory(here);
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
    if (!settings.pageAlert.empty()) {
        machine->pageAlert_ = std::make_unique<PageAlert>(
            settings.pageAlert, settings.webUrl.empty() ? "" : answerUrl(settings.webUrl, getpid()),
            errorLogDescriptor(std::getenv, STDERR_FILENO));
    }
    if (!errorLinesWaitForTheEnd(std::getenv, STDERR_FILENO, terminal != nullptr)) {
        machine->errorLines_ = std::make_unique<ErrorLinesAtOnce>(std::getenv, STDERR_FILENO);
        pc.attachStandardError(machine->errorLines_.get());
    }
    machine->callNotices_ = std::make_unique<CallNotices>(machine->socketConsole_.get(), machine->pageAlert_.get());
    pc.attachCallWatch(machine->callNotices_.get());
    pc.setPageRules(settings.pageRules);
    if (!settings.pageTimesDirectory.empty()) {
        machine->pageTimes_ = std::make_unique<PageTimesFile>(settings.pageTimesDirectory);
        pc.attachPageTimes(machine->pageTimes_.get());
    }
    pc.attachView(machine->watch_.get());
    pc.attachRunner(machine->runner_.get());
    machine->lineOpener_ = std::make_unique<InheritedLines>(machine->lines_, settings.inherited);
    pc.attachLineOpener(machine->lineOpener_.get());
    pc.setCommandLine(std::move(arguments));
    return machine;
}

AnswerHooks HostMachine::answerHooks(const std::string& setting)
{
    AnswerHooks hooks;
    hooks.beforeWait = [this, setting] {
        hangupsBeforeWait_ = hangupCount();
        // The sysop's terminal is his own while the line waits: he reads what it waits for,
        // and Ctrl-C ends the wait. His `quendrix attach --list` sees the door waiting.
        if (view_) view_->stepAside();
        if (socketConsole_) {
            DoorInfo waiting{0, "", std::string(WAITING_FOR_CALLER)};
            waiting.line = setting.substr(setting.find('_') + 1);  // COM1=listen:...
            socketConsole_->publish(waiting);
        }
    };
    hooks.afterWait = [this] {
        if (view_) view_->comeBack();
        if (socketConsole_) socketConsole_->publish(DoorInfo{});
    };
    // A signal ends the door as in every other state, a hang-up as one; anything else is a
    // line that cannot answer, as wrong a setting as one that cannot open.
    hooks.failed = [this, setting](const std::string& reason) {
        if (terminateSignal() != 0) throw pc::ProgramEnd{0};
        if (hangupCount() != hangupsBeforeWait_) {
            answerEndingSignal_ = SIGHUP;
            throw pc::ProgramEnd{0};
        }
        const std::string line = setting + ": " + reason + "\n";
        pc_.dosWrite(pc::Pc::STANDARD_ERROR, std::span(reinterpret_cast<const uint8_t*>(line.data()), line.size()));
        throw pc::ProgramEnd{EXIT_SETTING_WRONG};
    };
    return hooks;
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
    std::string path = settings.consolePath;
    std::string directory;
    std::string notes;
    if (settings.socketDirectory.empty() ||
        openDoorDirectory(settings.socketDirectory, settings.stateDirectory, directory, notes, reason)) {
        if (!directory.empty()) path = doorSocketPath(directory, getpid());
        socketConsole_ = SocketConsole::open(path, reason);
    }
    writeErrorLines(std::getenv, notes, STDERR_FILENO);
    if (!socketConsole_) {
        error = consoleError(settings, value, (terminal ? "its socket " + settings.consolePath + ": " : "") + reason);
        return false;
    }
    return true;
}

void HostMachine::putBack()
{
    watch_->restore();
    for (std::unique_ptr<pc::Line>& line : lines_) {
        if (line) line->drain();
    }
}

int HostMachine::finish(int code)
{
    putBack();
    int signo = watch_->endingSignal() != 0 ? watch_->endingSignal() : terminateSignal();
    if (signo == 0) signo = answerEndingSignal_;
    if (signo != 0) endBySignal(signo);
    return code;
}

}  // namespace host
