// The machine from the environment: reading and checking the settings, the wiring of lines,
// drives, FOSSIL and command line, and the end that drains the lines.
#include "host/machine.h"

#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/environment_of.h"

namespace {

using test_support::environmentOf;
using test_support::Variables;

TEST(MachineSettings, ReadsEveryVariable)
{
    Variables variables{{"QUENDRIX_COM1", "stdio"},
                        {"QUENDRIX_COM3", "listen:127.0.0.1:2323,telnet"},
                        {"QUENDRIX_CONSOLE", "tty:/dev/pts/7"},
                        {"QUENDRIX_DRIVE_C", "/srv/door"},
                        {"QUENDRIX_DRIVE_Z", "/srv/z"},
                        {"QUENDRIX_DRIVE_A", "/ignored"},
                        {"QUENDRIX_SHELL", "/bin/bash"},
                        {"SHELL", "/bin/zsh"}};
    host::MachineSettings settings;
    std::string error;
    ASSERT_TRUE(host::readMachineSettings(environmentOf(variables), settings, error)) << error;
    EXPECT_EQ(settings.lines[0], "stdio");
    EXPECT_EQ(settings.lines[1], "");
    EXPECT_EQ(settings.lines[2], "listen:127.0.0.1:2323,telnet");
    EXPECT_EQ(settings.console, host::ConsoleKind::Path);
    EXPECT_EQ(settings.terminalPath, "/dev/pts/7");
    EXPECT_TRUE(settings.consolePath.ends_with("/" + std::to_string(getpid()) + ".sock")) << "the socket beside it";
    EXPECT_EQ(settings.drives['C' - 'A'], "/srv/door");
    EXPECT_EQ(settings.drives['Z' - 'A'], "/srv/z");
    EXPECT_EQ(settings.drives[0], "");
    EXPECT_EQ(settings.shell, "/bin/bash");
}

TEST(MachineSettings, ConsoleAndShellValues)
{
    struct Case {
        Variables variables;
        host::ConsoleKind console;
        std::string socket;  // the socket console's path
        std::string shell;
    };
    const std::string own = std::to_string(getpid()) + ".sock";
    const Case cases[] = {
        {{{"QUENDRIX_CONSOLE", "tty"}, {"SHELL", "/bin/zsh"}, {"XDG_RUNTIME_DIR", "/run/user/5"}},
         host::ConsoleKind::Tty, "/run/user/5/quendrix/" + own, "/bin/zsh"},
        {{{"QUENDRIX_CONSOLE", "none"}, {"QUENDRIX_SHELL", ""}}, host::ConsoleKind::None, "", "/bin/sh"},
        {{{"QUENDRIX_CONSOLE", "none"}}, host::ConsoleKind::None, "", "/bin/sh"},
    };
    for (const Case& c : cases) {
        host::MachineSettings settings;
        std::string error;
        ASSERT_TRUE(host::readMachineSettings(environmentOf(c.variables), settings, error)) << error;
        EXPECT_EQ(settings.console, c.console);
        EXPECT_EQ(settings.consolePath, c.socket);
        EXPECT_EQ(settings.shell, c.shell);
    }
}

// In a session of its own on a pty: whether the terminal is free to a process of the
// foreground group and to one started in the background.
TEST(MachineSettings, TheControllingTerminalIsNotFreeToADoorInTheBackground)
{
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    pid_t leader = fork();
    ASSERT_GE(leader, 0);
    if (leader == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        bool inForeground = host::controllingTerminalFree({});
        pid_t background = fork();
        if (background == 0) {
            setpgid(0, 0);  // a job of its own, not the terminal's foreground one
            _exit(host::controllingTerminalFree({}) ? 1 : 0);
        }
        int status = 0;
        waitpid(background, &status, 0);
        _exit(inForeground && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(leader, &status, 0);
    close(master);
    close(slave);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(MachineSettings, AWrongValueIsNamedWithItsVariable)
{
    struct Case {
        Variables variables;
        std::string errorStart;
    };
    const Case cases[] = {
        {{{"QUENDRIX_COM2", "bogus"}}, "QUENDRIX_COM2=bogus: "},
        {{{"QUENDRIX_COM4", "listen:nohost"}}, "QUENDRIX_COM4=listen:nohost: "},
        {{{"QUENDRIX_CONSOLE", "screen"}}, "QUENDRIX_CONSOLE=screen: "},
        {{{"QUENDRIX_CONSOLE", "tty:"}}, "QUENDRIX_CONSOLE=tty:: "},
    };
    for (const Case& c : cases) {
        host::MachineSettings settings;
        std::string error;
        EXPECT_FALSE(host::readMachineSettings(environmentOf(c.variables), settings, error));
        EXPECT_EQ(error.rfind(c.errorStart, 0), 0u) << error;
        EXPECT_GT(error.size(), c.errorStart.size()) << error;  // and a reason
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

class MachineBuild : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
        settings.console = host::ConsoleKind::None;
        settings.shell = "/bin/sh";
    }
    void TearDown() override
    {
        close(sockets[0]);
        close(sockets[1]);
    }
    int sockets[2] = {-1, -1};
    host::MachineSettings settings;
};

TEST_F(MachineBuild, WiresLinesDrivesFossilAndCommandLine)
{
    settings.lines[1] = "fd:" + std::to_string(sockets[1]);
    char directory[] = "/tmp/quendrix-machine-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    settings.drives['D' - 'A'] = directory;
    std::string error;
    auto machine = host::HostMachine::build(settings, {"/N2", "/Pc:\\bbs"}, error);
    ASSERT_NE(machine, nullptr) << error;
    pc::Pc& pc = machine->pc();
    EXPECT_EQ(pc.line(1), nullptr);
    EXPECT_NE(pc.line(2), nullptr);
    EXPECT_TRUE(static_cast<bool>(pc.vector(0x14)));  // the FOSSIL driver on INT 14h
    EXPECT_EQ(pc.arguments(), (std::vector<std::string>{"/N2", "/Pc:\\bbs"}));
    std::string path;
    EXPECT_EQ(pc.resolvePath("D:\\FILE.TXT", path, false), 0);
    EXPECT_EQ(path, std::string(directory) + "/FILE.TXT");
    rmdir(directory);
}

TEST_F(MachineBuild, FinishWritesWhatTheLinesHoldAndReturnsTheCode)
{
    settings.lines[0] = "fd:" + std::to_string(sockets[1]);
    std::string error;
    auto machine = host::HostMachine::build(settings, {}, error);
    ASSERT_NE(machine, nullptr) << error;
    for (char c : std::string("bye")) machine->pc().line(1)->putByte(static_cast<uint8_t>(c));
    EXPECT_EQ(machine->finish(7), 7);
    char received[8] = {};
    EXPECT_EQ(read(sockets[0], received, sizeof received), 3);
    EXPECT_STREQ(received, "bye");
}

TEST_F(MachineBuild, ADeviceThatCannotBeOpenedIsNamed)
{
    std::string error;
    settings.lines[2] = "fd:987";
    EXPECT_EQ(host::HostMachine::build(settings, {}, error), nullptr);
    EXPECT_EQ(error.rfind("QUENDRIX_COM3=fd:987: ", 0), 0u) << error;

    settings.lines[2].clear();
    settings.console = host::ConsoleKind::Path;
    settings.terminalPath = "/dev/null";
    settings.consoleGiven = true;
    EXPECT_EQ(host::HostMachine::build(settings, {}, error), nullptr);
    EXPECT_EQ(error, "QUENDRIX_CONSOLE=tty:/dev/null: /dev/null is not a terminal");
}

}  // namespace
