// The machine's socket console and page alert: the settings that choose them, the private
// directory and socket they make, what the door's reports become, and that nothing is left
// behind at the end.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "tests/support/attach_test_support.h"
#include "tests/support/environment_of.h"
#include "host/machine.h"

namespace {

using attach_test::TempDir;
using test_support::environmentOf;
using test_support::Variables;

mode_t modeOf(const std::string& path)
{
    struct stat info{};
    lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

const std::string OWN_SOCKET = std::to_string(getpid()) + ".sock";

TEST(MachineSocketSettings, SocketValuesAndTheDefaultWithoutAFreeTerminal)
{
    struct Case {
        Variables variables;
        std::string path;
        std::string directory;
    };
    const Case cases[] = {
        {{{"QUENDRIX_CONSOLE", "socket:/srv/bbs/node1.sock"}}, "/srv/bbs/node1.sock", ""},
        {{{"QUENDRIX_CONSOLE", "socket"}, {"XDG_RUNTIME_DIR", "/run/user/5"}},
         "/run/user/5/quendrix/" + OWN_SOCKET, "/run/user/5/quendrix"},
    };
    for (const Case& c : cases) {
        host::MachineSettings settings;
        std::string error;
        ASSERT_TRUE(host::readMachineSettings(environmentOf(c.variables), settings, error)) << error;
        EXPECT_EQ(settings.console, host::ConsoleKind::Socket);
        EXPECT_EQ(settings.consolePath, c.path);
        EXPECT_EQ(settings.socketDirectory, c.directory);
    }

    // Every line on a socket pair: the controlling terminal, if any, is free, so the choice
    // below depends on whether this process has one.
    Variables none{{"XDG_RUNTIME_DIR", "/run/user/5"}, {"QUENDRIX_PAGE_ALERT", "/usr/local/bin/page-me"}};
    host::MachineSettings settings;
    std::string error;
    ASSERT_TRUE(host::readMachineSettings(environmentOf(none), settings, error)) << error;
    EXPECT_FALSE(settings.consoleGiven);
    EXPECT_EQ(settings.pageAlert, "/usr/local/bin/page-me");
    EXPECT_EQ(settings.console,
              host::controllingTerminalFree(settings.lines) ? host::ConsoleKind::Tty : host::ConsoleKind::Socket);
    EXPECT_EQ(settings.consolePath, "/run/user/5/quendrix/" + OWN_SOCKET) << "a socket whatever the terminal";

    Variables empty{{"QUENDRIX_CONSOLE", "socket:"}};
    EXPECT_FALSE(host::readMachineSettings(environmentOf(empty), settings, error));
    EXPECT_EQ(error.rfind("QUENDRIX_CONSOLE=socket:: ", 0), 0u) << error;
}

class MachineSocketBuild : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings.shell = "/bin/sh";
        settings.console = host::ConsoleKind::Socket;
        settings.socketDirectory = temp.file("quendrix");
        settings.consolePath = settings.socketDirectory + "/" + OWN_SOCKET;
    }
    TempDir temp;
    host::MachineSettings settings;
};

TEST_F(MachineSocketBuild, MakesThePrivateSocketAndRemovesItAtTheEnd)
{
    std::string error;
    auto machine = host::HostMachine::build(settings, {}, error);
    ASSERT_NE(machine, nullptr) << error;
    EXPECT_EQ(modeOf(settings.socketDirectory), 0700u);
    EXPECT_EQ(modeOf(settings.consolePath), 0600u);
    EXPECT_TRUE(std::filesystem::exists(host::doorInfoPath(settings.consolePath)));
    EXPECT_EQ(machine->finish(0), 0);
    EXPECT_FALSE(std::filesystem::exists(settings.consolePath));
    EXPECT_FALSE(std::filesystem::exists(host::doorInfoPath(settings.consolePath)));
    EXPECT_TRUE(std::filesystem::is_empty(settings.socketDirectory));
}

TEST_F(MachineSocketBuild, TheDoorsReportsArePublishedAndThePageStartsTheAlert)
{
    const std::string ran = temp.file("ran");
    settings.pageAlert = temp.file("alert");
    std::ofstream(settings.pageAlert) << "#!/bin/sh\necho \"$1 $2 $3\" > " << ran << "\n";
    chmod(settings.pageAlert.c_str(), 0700);
    std::string error;
    auto machine = host::HostMachine::build(settings, {}, error);
    ASSERT_NE(machine, nullptr) << error;
    machine->pc().reportCall({2, "ANNA LEE", pc::CallState::Paging, "hi", ""});
    host::DoorInfo published;
    ASSERT_TRUE(host::readDoorInfo(host::doorInfoPath(settings.consolePath), published));
    EXPECT_EQ(published.node, 2);
    EXPECT_EQ(published.caller, "ANNA LEE");
    EXPECT_EQ(published.state, "paging");
    std::string line;
    for (int i = 0; i < 500 && line.empty(); ++i) {
        usleep(10000);
        std::ifstream in(ran);
        std::getline(in, line);
    }
    EXPECT_EQ(line, "2 ANNA LEE hi");
}

TEST_F(MachineSocketBuild, ADirectoryOfAnotherUserGivesWayToTheStateDirectory)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make another user's directory";
    ASSERT_EQ(mkdir(settings.socketDirectory.c_str(), 0700), 0);
    ASSERT_EQ(chown(settings.socketDirectory.c_str(), 65534, 65534), 0);
    settings.stateDirectory = temp.file("home/.local/state/quendrix");
    const std::string said = temp.file("stderr");
    const int saved = dup(STDERR_FILENO);
    const int file = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, STDERR_FILENO);
    std::string error;
    auto machine = host::HostMachine::build(settings, {}, error);
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(file);
    ASSERT_NE(machine, nullptr) << error;
    std::ifstream in(said);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "quendrix: " + settings.socketDirectory + " belongs to another user (uid 65534); the console's socket is in " +
                        settings.stateDirectory + " instead");
    const std::string socket = settings.stateDirectory + "/" + OWN_SOCKET;
    EXPECT_EQ(modeOf(settings.stateDirectory), 0700u);
    EXPECT_EQ(modeOf(socket), 0600u);
    EXPECT_FALSE(std::filesystem::exists(settings.consolePath));
    EXPECT_EQ(machine->finish(0), 0);
    EXPECT_FALSE(std::filesystem::exists(socket));
}

}  // namespace
