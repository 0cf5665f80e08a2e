// `quendrix web` starts the web console's own program, quendrix-web, found beside the door's
// binary; without one it says so.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/e2e/spawn.h"

namespace {

namespace fs = std::filesystem;

// One row of the table: whether and with which permissions quendrix-web lies beside the copied
// door, and what the door must then do. The exit code also decides whether a token file is
// expected, and the two starts are compared with the beginning of each output, since the rest may
// name paths.
struct WebProgramCase {
    const char* name;
    bool webProgram;  // a quendrix-web beside the copied door
    fs::perms webPerms;
    int exitCode;
    const char* stdoutStart;
    const char* stderrStart;
};

class WebPrograms : public ::testing::TestWithParam<WebProgramCase> {};

std::string contents(const fs::path& path)
{
    // A file that cannot be opened gives an empty text, so a failed run still gets its message
    // printed.
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

TEST_P(WebPrograms, AreStartedByTheDoorsBinary)
{
    // The install's bin directory is the door's other place to look.
    if (fs::exists(fs::path(QUENDRIX_BINDIR) / "quendrix-web")) GTEST_SKIP() << "a quendrix-web is installed";
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char name[] = "/tmp/quendrix-e2e-webprogram-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const fs::path scratch = name;
    fs::create_directories(scratch / "bin");
    // The door is copied because it looks beside its own binary: in the build directory it could
    // find a quendrix-web that the case wants missing.
    fs::copy_file(QUENDRIX_BINARY, scratch / "bin/quendrix");
    if (GetParam().webProgram) {
        fs::copy_file(QUENDRIX_WEB_BINARY, scratch / "bin/quendrix-web");
        fs::permissions(scratch / "bin/quendrix-web", GetParam().webPerms);
    }
    const std::string out = (scratch / "out").string();
    const std::string err = (scratch / "err").string();
    // The environment holds just these two variables, so the token lands under the scratch HOME
    // and not in the tester's own configuration.
    pid_t pid = spawnProgram((scratch / "bin/quendrix").string(), {"web", "--new-token"},
                             {"HOME=" + scratch.string(), "PATH=/usr/bin:/bin"}, [&] {
                                 dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
                                 dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
                             });
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // An end by a signal has no exit code to compare.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), GetParam().exitCode) << contents(err);
    EXPECT_TRUE(contents(out).starts_with(GetParam().stdoutStart)) << contents(out);
    EXPECT_TRUE(contents(err).starts_with(GetParam().stderrStart)) << contents(err);
    // The arguments reached the web console: it made the token.
    EXPECT_EQ(fs::exists(scratch / ".config/quendrix/web-token"), GetParam().exitCode == 0);
    fs::remove_all(scratch);
}

constexpr fs::perms RUNNABLE = fs::perms::owner_all;

// The codes follow the shell's habit: 127 for a program that is not found, 126 for one that is
// there but cannot be run. Without the owner's execute bit the copy is of the second kind.
INSTANTIATE_TEST_SUITE_P(
    Each, WebPrograms,
    ::testing::Values(WebProgramCase{"Beside", true, RUNNABLE, 0, "A new token is in ", ""},
                      WebProgramCase{"Missing", false, RUNNABLE, 127, "",
                                     "quendrix: the web console is not installed: there is no "},
                      WebProgramCase{"NotRunnable", true, fs::perms::owner_read | fs::perms::owner_write, 126, "",
                                     "quendrix: cannot run the web console "}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
