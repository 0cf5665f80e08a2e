// The sysop's upload as the caller receives it: lrzsz's rz on the caller's side of a raw and of
// a telnet line, each with and without utf8, takes a file holding every byte value, through the
// example's sz wrapper.
#include <gtest/gtest.h>

#include <random>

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
    door.settle(Millis(500));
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

}  // namespace
