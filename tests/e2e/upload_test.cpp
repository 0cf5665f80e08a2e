// The sysop's upload as the caller receives it: lrzsz's rz on the caller's side of a raw and of
// a telnet line, each with and without utf8, takes a file holding every byte value, through the
// example's sz wrapper; what the sysop sees meanwhile; and the wrapper's resolution of DOS names.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "pc/pc.h"
#include "pc/virtual_clock.h"
#include "tests/e2e/door_steps.h"

namespace {

// Every byte value, runs of FFh and the ZModem and telnet control bytes included.
std::string everyByteValue()
{
    std::string bytes;
    for (int round = 0; round < 64; ++round) {
        for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
    }
    bytes += std::string(300, '\xFF') + std::string(300, '\x18') + "\r\n\r\0\xFF\xFF\x11\x13";
    std::mt19937 random(7);
    for (int i = 0; i < 32768; ++i) bytes.push_back(static_cast<char>(random() & 0xFF));
    return bytes;
}

constexpr std::string_view KEY_BACK_TO_CHAT = "Press a key to return to the chat.";

struct UploadLine {
    const char* name;
    CallerLine caller;
    std::string options;
};

void PrintTo(const UploadLine& line, std::ostream* out) { *out << line.name; }

class Upload : public ::testing::TestWithParam<UploadLine> {};

TEST_P(Upload, ReachesTheCallersRzByteForByte)
{
    DoorDirectory directory;
    const std::string file = everyByteValue();
    directory.write("ALLBYTES.BIN", file);
    std::filesystem::path received = directory.path() / "received";
    std::filesystem::create_directories(received);
    DoorProcess door(directory, DoorOptions()
                                    .on(GetParam().caller)
                                    .withLineOptions(GetParam().options)
                                    .withTerminal(GetParam().options.empty() ? CallerTerminal::Silent : CallerTerminal::Utf8));
    ASSERT_TRUE(reachChat(door, "\r"));
    door.typeSysop("/upload\r");
    ASSERT_TRUE(door.waitForSysop("Give file:"));
    size_t mark = door.callerBytes().size();
    door.typeSysop("allbytes.bin\r");  // found whatever its case
    // sz announces itself before the caller's program answers.
    ASSERT_TRUE(door.waitFor([&] { return door.callerBytes().find("**\x18" "B00", mark) != std::string::npos; }))
        << door.callerScreen().dump();

    mark = door.callerBytes().size();
    std::optional<int> rz = door.runOnCallerLine({"rz", "--binary", "--overwrite"}, received, Millis(60000));
    ASSERT_EQ(rz, 0);
    // sz's progress and its end on the sysop's screen alone, then what a key does.
    ASSERT_TRUE(door.waitForSysop(KEY_BACK_TO_CHAT)) << door.sysopScreen().dump();
    EXPECT_EQ(cellsAt(door.sysopScreen(), 1, 11, 34), "quendrix-sz: sending allbytes.bin;") << door.sysopScreen().dump();
    EXPECT_EQ(cellsAt(door.sysopScreen(), 1, 12, 21), "Sending: ALLBYTES.BIN");
    EXPECT_TRUE(door.sysopScreen().contains("Bytes Sent:"));
    EXPECT_TRUE(door.sysopScreen().contains("Transfer complete"));
    EXPECT_FALSE(door.sysopScreen().contains("Upload program"));  // it ended well
    for (std::string_view text : std::initializer_list<std::string_view>{"Sending:", "Bytes Sent", "Transfer complete", KEY_BACK_TO_CHAT}) {
        EXPECT_EQ(door.callerBytes().find(text), std::string::npos) << text;
    }
    // sz's closing "OO" after its ZFIN reached rz; sz flushes its terminal as it ends, and a
    // relay that lost those bytes left rz waiting for them.
    EXPECT_NE(door.callerBytes().find("**\x18" "B0800000000022d\r\x8A" "OO", mark), std::string::npos);
    // rz names the file as sz sent its name.
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(received)) files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename().string(), "ALLBYTES.BIN");
    std::string got = DoorDirectory::readFile(files[0]);
    ASSERT_EQ(got.size(), file.size());
    EXPECT_TRUE(got == file);

    // Back in the chat after a key (rz's own last bytes may have been that key already). The
    // key waits until the door has seen sz end, as a person's would: one typed in that instant
    // goes to sz, which has stopped reading.
    ASSERT_TRUE(door.waitForSysop("Press a key to return to the chat.")) << door.sysopScreen().dump();
    door.typeCaller(" ");
    ASSERT_TRUE(chatShown(door, mark)) << door.sysopScreen().dump();
    door.typeSysop("/exit\r");
    EXPECT_EQ(door.waitExit(), 0);
    EXPECT_TRUE(strayProcesses().empty());
}

INSTANTIATE_TEST_SUITE_P(Lines, Upload,
                         ::testing::Values(UploadLine{"Raw", CallerLine::SocketFd, ""},
                                           UploadLine{"Telnet", CallerLine::Telnet, ""},
                                           UploadLine{"RawUtf8", CallerLine::SocketFd, ",raw,utf8"},
                                           UploadLine{"TelnetUtf8", CallerLine::Telnet, ",telnet,utf8"}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(UploadFeedback, AMissingFileAndTheFailedEndAreShownToTheSysopOnly)
{
    DoorDirectory directory;
    DoorProcess door(directory);
    ASSERT_TRUE(reachChat(door, "\r"));
    door.typeSysop("/upload\r");
    ASSERT_TRUE(door.waitForSysop("Give file:"));
    door.typeSysop("NOSUCH.BIN\r");
    ASSERT_TRUE(door.waitForSysop(KEY_BACK_TO_CHAT)) << door.sysopScreen().dump();
    // From row 11, where the door left the cursor: the wrapper's and sz's own words, then how
    // it ended.
    EXPECT_EQ(cellsAt(door.sysopScreen(), 1, 11, 32), "quendrix-sz: sending NOSUCH.BIN;") << door.sysopScreen().dump();
    EXPECT_EQ(cellsAt(door.sysopScreen(), 1, 12, 16), "sz: cannot open ") << door.sysopScreen().dump();
    EXPECT_TRUE(door.sysopScreen().contains("Upload program ended with exit code ")) << door.sysopScreen().dump();
    for (std::string_view text : std::initializer_list<std::string_view>{"cannot open", "Upload program", KEY_BACK_TO_CHAT}) {
        EXPECT_EQ(door.callerBytes().find(text), std::string::npos) << text;
    }
    size_t mark = door.callerBytes().size();
    door.typeSysop("k");
    ASSERT_TRUE(chatShown(door, mark)) << door.sysopScreen().dump();
    door.typeSysop("\r/exit\r");
    EXPECT_EQ(door.waitExit(), 0);
    EXPECT_TRUE(strayProcesses().empty());
}

// The wrapper run as the door runs it, with a stand-in sz that prints the paths it is given.
class WrapperNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        // c/etc/hostname: a name that climbed out of drive C would find /etc/hostname instead.
        for (const char* file :
             {"c/top.txt", "c/Files/Readme.txt", "c/door/local.txt", "c/etc/hostname", "d/d.txt", "outside.txt"}) {
            directory.write(file, "x");
        }
        directory.write("bin/sz", "#!/bin/sh\nwhile [ \"$1\" != -- ]; do shift; done\nshift\n"
                                  "for name; do printf '%s\\n' \"$name\"; done\n");
        directory.makeExecutable("bin/sz");
    }

    // The wrapper's exit status, with what it wrote on stdout and stderr.
    int run(const std::string& name, std::string& out, std::string& errors, const std::string& driveC = "c")
    {
        int outPipe[2];
        int errorPipe[2];
        if (pipe(outPipe) != 0 || pipe(errorPipe) != 0) return -1;
        std::string wrapper = (directory.path() / "quendrix-sz").string();
        std::vector<std::string> env{"PATH=" + (directory.path() / "bin").string() + ":/usr/bin:/bin",
                                     "QUENDRIX_DRIVE_C=" + (directory.path() / driveC).string(),
                                     "QUENDRIX_DRIVE_D=" + (directory.path() / "d").string()};
        pid_t pid = fork();
        if (pid == 0) {
            dup2(outPipe[1], 1);
            dup2(errorPipe[1], 2);
            if (chdir((directory.path() / "c/door").c_str()) != 0) _exit(126);
            std::vector<std::string> words{wrapper, "port", "1", "sz", name};
            std::vector<char*> argv;
            for (std::string& word : words) argv.push_back(word.data());
            argv.push_back(nullptr);
            std::vector<char*> envp;
            for (std::string& variable : env) envp.push_back(variable.data());
            envp.push_back(nullptr);
            execve(wrapper.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        close(outPipe[1]);
        close(errorPipe[1]);
        out = readAll(outPipe[0]);
        errors = readAll(errorPipe[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static std::string readAll(int fd)
    {
        std::string text;
        char buffer[1024];
        for (ssize_t n = 0; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
        close(fd);
        return text;
    }

    DoorDirectory directory;
};

struct NameCase {
    const char* name;
    const char* dosName;
    const char* resolved;  // under the test's folder: drive C is c/, D is d/, the door is in c/door/
    const char* driveC = "c";
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.dosName; }

class WrapperName : public WrapperNames, public ::testing::WithParamInterface<NameCase> {};

TEST_P(WrapperName, ResolvesAsTheDoorDoes)
{
    std::string out;
    std::string errors;
    ASSERT_EQ(run(GetParam().dosName, out, errors, GetParam().driveC), 0) << errors;
    ASSERT_FALSE(out.empty());
    std::filesystem::path given = out.substr(0, out.find('\n'));
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(directory.path() / "c/door" / given);
    EXPECT_EQ(resolved, std::filesystem::weakly_canonical(directory.path() / GetParam().resolved)) << out;

    // The door's own DOS paths on the same drives and current directory.
    pc::VirtualClock clock;
    pc::Pc machine(clock);
    machine.setDrive('C', (directory.path() / GetParam().driveC).string());
    machine.setDrive('D', (directory.path() / "d").string());
    machine.setCurrentDirectory((directory.path() / "c/door").string());
    std::string doorPath;
    ASSERT_EQ(machine.resolvePath(GetParam().dosName, doorPath, false), 0);
    EXPECT_EQ(resolved, std::filesystem::weakly_canonical(doorPath));
}

INSTANTIATE_TEST_SUITE_P(
    Names, WrapperName,
    ::testing::Values(NameCase{"InTheCurrentDirectory", "local.txt", "c/door/local.txt"},
                      NameCase{"WithoutRegardToCase", "LOCAL.TXT", "c/door/local.txt"},
                      NameCase{"RootedIsOnDriveC", "\\top.txt", "c/top.txt"},
                      NameCase{"RootedWithFolders", "\\FILES\\README.TXT", "c/Files/Readme.txt"},
                      NameCase{"UpAndDownAgain", "C:\\Files\\..\\TOP.TXT", "c/top.txt"},
                      NameCase{"UpStopsAtTheDrivesRoot", "C:\\..\\..\\top.txt", "c/top.txt"},
                      NameCase{"UpFromTheRootStaysOnTheDrive", "C:\\..\\..\\etc\\hostname", "c/etc/hostname"},
                      NameCase{"UpFromTheCurrentDirectory", "..\\TOP.TXT", "c/top.txt"},
                      NameCase{"UpStopsAtTheCurrentDrivesRoot", "..\\..\\outside.txt", "c/outside.txt"},
                      NameCase{"UpFromTheCurrentDirectoryStaysOnItsDrive", "..\\..\\etc\\hostname", "c/etc/hostname"},
                      NameCase{"AnotherDrive", "d:D.TXT", "d/d.txt"},
                      NameCase{"UpFromACurrentDirectoryOnNoDriveStaysInIt", "..\\..\\outside.txt",
                               "c/door/outside.txt", "c/Files"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(WrapperNames, ADriveWithoutADirectoryIsAnError)
{
    std::string out;
    std::string errors;
    EXPECT_EQ(run("E:\\FILE.ZIP", out, errors), 2);
    EXPECT_EQ(out, "");
    EXPECT_EQ(errors, "quendrix-sz: drive E: is not set (QUENDRIX_DRIVE_E)\n");
}

}  // namespace
