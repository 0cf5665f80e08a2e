#include "tests/e2e/spawn.h"

#include <unistd.h>

pid_t spawnProgram(const std::string& binary, const std::vector<std::string>& words,
                   std::vector<std::string> environment, const std::function<void()>& prepare)
{
    std::vector<std::string> argv{binary};
    argv.insert(argv.end(), words.begin(), words.end());
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        prepare();
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    return pid;
}
