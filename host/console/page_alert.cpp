// posix_spawn gives everything the alert needs in one call, and reports a program that
// cannot be run at once, so the page never waits on a child.
#include "host/console/page_alert.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "common/door_registry.h"
#include "common/web_url.h"

extern char** environ;

namespace host {
namespace {

// RAII for the spawn's attributes and file actions.
struct SpawnSetup {
    posix_spawnattr_t attributes{};
    posix_spawn_file_actions_t actions{};

    explicit SpawnSetup(int errorFd)
    {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
        sigset_t all;
        sigfillset(&all);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (errorFd >= 0) {
            posix_spawn_file_actions_adddup2(&actions, errorFd, 2);
        } else {
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        }
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);  // the caller's line above all
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

PageAlert::PageAlert(std::string program, std::string answerUrl, int errorFd)
    : program_(std::move(program)), answerUrl_(std::move(answerUrl)), errorFd_(errorFd)
{
}

PageAlert::~PageAlert()
{
    reap();
    if (errorFd_ >= 0) close(errorFd_);
}

bool PageAlert::start(const pc::CallReport& report, const PageCodes& codes)
{
    reap();
    const bool message = report.state == pc::CallState::MessageLeft;
    std::vector<std::string> words{program_, std::to_string(report.node), glyphText(report.caller),
                                   glyphText(report.reason)};
    if (message) words.push_back(glyphLines(report.message));
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    constexpr std::string_view ANSWER = "QUENDRIX_ANSWER_URL=";
    constexpr std::string_view BUSY = "QUENDRIX_BUSY_URL=";
    constexpr std::string_view EVENT = "QUENDRIX_EVENT=";
    std::string answer = std::string(ANSWER) + answerUrl_ + (codes.answer.empty() ? "" : "#answer=" + codes.answer);
    std::string busy = std::string(BUSY) + busyUrl(answerUrl_, codes.busy);
    std::string event = std::string(EVENT) + (message ? "message" : "page");
    std::vector<char*> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view setting = *variable;
        if (!setting.starts_with(ANSWER) && !setting.starts_with(BUSY) && !setting.starts_with(EVENT)) {
            environment.push_back(*variable);
        }
    }
    if (!answerUrl_.empty()) environment.push_back(answer.data());
    if (!answerUrl_.empty() && !codes.busy.empty()) environment.push_back(busy.data());
    environment.push_back(event.data());
    environment.push_back(nullptr);
    SpawnSetup setup(errorFd_);
    pid_t pid = 0;
    int result = posix_spawnp(&pid, program_.c_str(), &setup.actions, &setup.attributes, argv.data(),
                             environment.data());
    if (result != 0) return false;
    children_.push_back(pid);
    return true;
}

void PageAlert::reap()
{
    std::erase_if(children_, [](pid_t pid) {
        int status = 0;
        pid_t result = waitpid(pid, &status, WNOHANG);
        return result == pid || (result < 0 && errno == ECHILD);
    });
}

}  // namespace host
