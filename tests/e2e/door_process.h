// The real quendrix binary started as a BBS starts a door: in a door directory of its own,
// with the caller's line on a socket held by the test and the sysop's console on a pty.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/vt_screen.h"

// A temporary door directory made from the bundled example, removed at the end.
class DoorDirectory {
public:
    DoorDirectory();
    ~DoorDirectory();
    DoorDirectory(const DoorDirectory&) = delete;
    DoorDirectory& operator=(const DoorDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void write(const std::string& name, std::string_view bytes) const;
    std::string read(const std::string& name) const;
    void remove(const std::string& name) const;

private:
    std::filesystem::path path_;
};

enum class CallerLine { SocketFd, None };

struct DoorOptions {
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;  // added to QUENDRIX_* set by the harness
    CallerLine caller = CallerLine::SocketFd;
    bool console = true;  // the sysop's console on a pty of 80 x 26
};

class DoorProcess {
public:
    DoorProcess(const DoorDirectory& directory, DoorOptions options = {});
    ~DoorProcess();
    DoorProcess(const DoorProcess&) = delete;
    DoorProcess& operator=(const DoorProcess&) = delete;

    void typeCaller(std::string_view bytes);
    void typeSysop(std::string_view bytes);
    void hangUp();  // the caller's side closes: carrier lost
    void signal(int signo);

    // Reads what both sides received until the condition holds or the time is up.
    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool waitForCaller(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool waitForSysop(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The exit code, once the process has ended within the time.
    std::optional<int> waitExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    VtScreen& callerScreen() { return caller_; }
    VtScreen& sysopScreen() { return sysop_; }
    const std::string& callerBytes() const { return callerBytes_; }
    pid_t pid() const { return pid_; }
    int callerFd() const { return callerFd_; }

private:
    void pump(std::chrono::milliseconds timeout);

    pid_t pid_ = -1;
    int callerFd_ = -1;
    int consoleFd_ = -1;
    std::optional<int> exitCode_;
    VtScreen caller_{25, 80};
    VtScreen sysop_{26, 80};
    std::string callerBytes_;
};
