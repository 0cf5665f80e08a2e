// A Linux user of its own for one test, made when the test starts and removed after it: the
// stranger who plants files, makes a directory first or listens on a socket, or the user a
// door runs as so that no other door of the machine's users is in its way. Needs root.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

class OtherUser {
public:
    OtherUser()
    {
        static std::atomic<int> made{0};
        name_ = PREFIX + std::to_string(getpid()) + "u" + std::to_string(++made);
        if (geteuid() != 0) {
            whyNot_ = "only root can make a user for the test";
            return;
        }
        removeLeftovers();
        // Another test's useradd may hold the user database's lock for a moment.
        for (int attempt = 0; attempt < 50 && !ready_; ++attempt) {
            int code = runTool({"/usr/sbin/useradd", "--system", "--user-group", "--no-create-home", "--home-dir",
                                "/nonexistent", "--shell", "/usr/sbin/nologin", name_});
            ready_ = code == 0;
            if (!ready_ && code != 1 && code != 10) break;  // 1, 10: the database was locked
            if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        const passwd* entry = ready_ ? getpwnam(name_.c_str()) : nullptr;
        if (entry == nullptr) {
            whyNot_ = "useradd " + name_ + " failed";
            ready_ = false;
            return;
        }
        uid_ = entry->pw_uid;
        gid_ = entry->pw_gid;
    }
    ~OtherUser()
    {
        if (!ready_) return;
        for (int attempt = 0; attempt < 50; ++attempt) {
            int code = runTool({"/usr/sbin/userdel", name_});
            if (code != 1 && code != 10) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;

    bool ready() const { return ready_; }
    const std::string& whyNot() const { return whyNot_; }
    const std::string& name() const { return name_; }
    uid_t uid() const { return uid_; }
    gid_t gid() const { return gid_; }

    // In a child after fork: makes the process this user; false when it cannot.
    bool become() const { return setgroups(0, nullptr) == 0 && setgid(gid_) == 0 && setuid(uid_) == 0; }

    // Runs the step in a child process as this user; true when it returned true.
    bool run(const std::function<bool()>& step) const
    {
        pid_t pid = fork();
        if (pid == 0) _exit(become() && step() ? 0 : 1);
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // Runs the step in a child process as this user; what it returned, empty when it could
    // not become the user.
    std::string output(const std::function<std::string()>& step) const
    {
        int fds[2] = {-1, -1};
        if (pipe(fds) != 0) return {};
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const std::string text = become() ? step() : "";
            for (size_t done = 0; done < text.size();) {
                ssize_t n = write(fds[1], text.data() + done, text.size() - done);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            _exit(0);
        }
        close(fds[1]);
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
        close(fds[0]);
        waitpid(pid, nullptr, 0);
        return text;
    }

private:
    static constexpr const char* PREFIX = "qdxt";

    // The users of test processes that were killed before they could remove theirs.
    static void removeLeftovers()
    {
        std::vector<std::string> left;
        setpwent();
        while (const passwd* entry = getpwent()) {
            std::string name = entry->pw_name;
            if (!name.starts_with(PREFIX)) continue;
            const pid_t owner = static_cast<pid_t>(std::atol(name.c_str() + std::strlen(PREFIX)));
            if (owner > 0 && kill(owner, 0) != 0 && errno == ESRCH) left.push_back(name);
        }
        endpwent();
        for (const std::string& name : left) runTool({"/usr/sbin/userdel", name});
    }

    static int runTool(std::vector<std::string> words)
    {
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 1);
            dup2(null, 2);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string name_;
    std::string whyNot_;
    bool ready_ = false;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

}  // namespace test_support
