// PCBOARD.SYS in both layouts: PCB12's speed characters, padded name and MBF times; PCB14 and
// PCB15's names, speed, "Local", port digit, graphics byte and RIP flag; short files.
#include "door/dropfiles/pcboard_sys.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/door/startup_fixture.h"

namespace {

constexpr uint8_t PCB12 = 4;
constexpr uint8_t PCB15 = 6;
constexpr uint8_t PCB14 = 10;

// A whole number of seconds as an MBF single (exact below 2^24).
std::array<uint8_t, 4> mbf(int32_t value)
{
    if (value == 0) return {0, 0, 0, 0};
    uint32_t magnitude = static_cast<uint32_t>(value < 0 ? -value : value);
    int top = std::bit_width(magnitude) - 1;
    uint32_t fraction = (magnitude << (23 - top)) & 0x7FFFFF;
    uint8_t sign = value < 0 ? uint8_t{0x80} : uint8_t{0};
    return {static_cast<uint8_t>(fraction), static_cast<uint8_t>(fraction >> 8),
            static_cast<uint8_t>(sign | (fraction >> 16)), static_cast<uint8_t>(top + 129)};
}

class PcboardSysTest : public StartupFixture {
protected:
    PcboardSysTest() { record.fill(' '); }
    void put(size_t offset, std::string_view text) { text.copy(record.data() + offset, text.size()); }
    void putTimes(int32_t a, int32_t b, int32_t c)
    {
        size_t offset = 72;
        for (int32_t value : {a, b, c}) {
            for (uint8_t byte : mbf(value)) record[offset++] = static_cast<char>(byte);
        }
    }
    int readAs(uint8_t bbsType, std::string_view name, size_t size = PCBOARD_RECORD_SIZE)
    {
        machine.writeFile(name, std::string_view(record.data(), size));
        return readDropFileAs(bbsType);
    }

    std::array<char, 200> record{};  // longer than a record: what follows the first 128 is never read
};

TEST(MbfSingle, ValueWithoutItsFraction)
{
    struct Case {
        std::array<uint8_t, 4> bytes;
        int32_t value;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, 0},
        {{0xFF, 0xFF, 0xFF, 0}, 0},  // exponent 0 is zero whatever the fraction
        {{0, 0, 0, 0x81}, 1},
        {{0, 0, 0x80, 0x81}, -1},
        {{0, 0, 0x20, 0x82}, 2},      // 2.5
        {{0, 0, 0xA0, 0x82}, -2},     // -2.5, toward zero
        {{0, 0, 0x40, 0x80}, 0},      // 0.75
        {{0, 0, 0x61, 0x8C}, 3600},
        {{0, 0, 0, 0x9F}, 1 << 30},
        {{0, 0, 0, 0xA0}, std::numeric_limits<int32_t>::max()},  // 2^31, held at the limit
        {{0, 0, 0x80, 0xFF}, -std::numeric_limits<int32_t>::max()},
        {{0xFF, 0xFF, 0x7F, 0x01}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(mbfSingleValue(c.bytes), c.value) << c.value;
    EXPECT_EQ(mbf(3600), (std::array<uint8_t, 4>{0, 0, 0x61, 0x8C}));
}

TEST_F(PcboardSysTest, Pcb12SpeedFromTwoCharacters)
{
    struct Case {
        std::string speed;
        int32_t bps;
        bool local;
    };
    const Case cases[] = {
        {"19", 19200, false}, {"12", 1200, false}, {"14", 300, false}, {"24", 2400, false},
        {"48", 4800, false},  {"96", 9600, false}, {"38", 300, false}, {"L ", 300, true},
    };
    for (const Case& c : cases) {
        put(10, c.speed);
        ASSERT_EQ(readAs(PCB12, "PCBOARD.SYS"), -1);
        EXPECT_EQ(door.caller.dropFileBaud, c.bps) << c.speed;
        EXPECT_EQ(door.port.localOnly, c.local) << c.speed;
    }
}

TEST_F(PcboardSysTest, Pcb12MinutesFromThreeTimes)
{
    struct Case {
        int32_t a, b, c;
        int16_t minutes;
    };
    const Case cases[] = {
        {3600, 1800, 600, 80}, {90, 0, 0, 2}, {89, 0, 0, 1}, {5 * 3600, 0, 0, 255}, {0, 0, 600, 0}, {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        putTimes(c.a, c.b, c.c);
        ASSERT_EQ(readAs(PCB12, "PCBOARD.SYS"), -1);
        EXPECT_EQ(door.caller.timeLimit, c.minutes) << c.a << " " << c.b << " " << c.c;
    }
}

TEST_F(PcboardSysTest, Pcb12NameGraphicsAndWhatItLeavesAlone)
{
    put(14, std::string("john van dyke\0\0\0", 16));
    put(57, "0");
    door.port.callerPort = 3;
    door.caller.securityLevel = 9;
    ASSERT_EQ(readAs(PCB12, "PCBOARD.SYS"), -1);
    EXPECT_EQ(door.caller.firstName, "JOHN");
    EXPECT_EQ(door.caller.lastName, "VANDYKE");
    EXPECT_EQ(door.caller.displayLevel, 1);
    EXPECT_EQ(door.port.callerPort, 3);
    EXPECT_EQ(door.caller.securityLevel, 0);

    put(57, "1");
    ASSERT_EQ(readAs(PCB12, "PCBOARD.SYS"), -1);
    EXPECT_EQ(door.caller.displayLevel, 3);
    EXPECT_FALSE(shown("Opening"));
}

TEST_F(PcboardSysTest, Pcb14And15Fields)
{
    using Check = std::function<void(const Door&)>;
    struct Case {
        uint8_t bbsType;
        std::vector<std::pair<size_t, std::string>> fields;
        Check check;
    };
    const std::vector<Case> cases = {
        {PCB14, {{11, "Y"}, {13, "38400"}, {25, "john"}, {84, "JOHN VAN DYKE"}, {109, "\x01\x02"}, {125, "2"}},
         [](const Door& s) {
             EXPECT_EQ(s.caller.dropFileBaud, 38400);
             EXPECT_EQ(s.port.callerPort, 2);
             EXPECT_FALSE(s.port.localOnly);
             EXPECT_EQ(s.caller.displayLevel, 3);
             EXPECT_EQ(s.caller.firstName, "JOHN");
             EXPECT_EQ(s.caller.lastName, "VAN DYKE");
             EXPECT_EQ(s.caller.timeLimit, 513);
             EXPECT_EQ(s.caller.securityLevel, 50);
         }},
        {PCB14, {{13, "9600 "}, {18, "Local"}, {84, "SYSOP"}, {125, "1"}}, [](const Door& s) {
             EXPECT_EQ(s.caller.dropFileBaud, 0);
             EXPECT_EQ(s.port.callerPort, 0);
             EXPECT_TRUE(s.port.localOnly);
             EXPECT_EQ(s.caller.lastName, " ");  // what follows the first blank, trimmed to one
             EXPECT_EQ(s.caller.firstName, " ");  // a first name of spaces keeps one
         }},
        {PCB14, {{25, "JOHN"}, {84, "JOHN"}}, [](const Door& s) {
             EXPECT_EQ(s.caller.firstName, "JOHN");
             EXPECT_EQ(s.caller.lastName, " ");
         }},
        {PCB14, {{84, std::string(25, 'X')}}, [](const Door& s) { EXPECT_EQ(s.caller.lastName, std::string(25, 'X')); }},
        {PCB14, {{13, "96x00"}, {125, "1"}}, [](const Door& s) {
             EXPECT_EQ(s.port.callerPort, 0);
             EXPECT_TRUE(s.port.localOnly);
         }},
        {PCB14, {{13, "2400"}, {125, "x"}}, [](const Door& s) {
             EXPECT_EQ(s.port.callerPort, 0);
             EXPECT_TRUE(s.port.localOnly);
         }},
        {PCB14, {{11, "7"}, {13, "2400"}, {125, "1"}, {127, "\x02"}}, [](const Door& s) { EXPECT_EQ(s.caller.displayLevel, 1); }},
        {PCB15, {{11, "N"}, {13, "2400"}, {125, "1"}, {127, "\x02"}}, [](const Door& s) { EXPECT_EQ(s.caller.displayLevel, 5); }},
        {PCB15, {{11, "Y"}, {13, "2400"}, {125, "1"}, {127, "\xFD"}}, [](const Door& s) { EXPECT_EQ(s.caller.displayLevel, 3); }},
        {PCB14, {{84, "SYSOP" + std::string(20, '\0')}}, [](const Door& s) { EXPECT_EQ(s.caller.lastName, std::string(1, '\0')); }},
        {PCB14, {{84, " JOHN DOE"}}, [](const Door& s) { EXPECT_EQ(s.caller.lastName, "JOHN DOE"); }},
        {PCB14, {}, [](const Door& s) { EXPECT_EQ(s.caller.lastName, " "); }},
        // Any other graphics byte is plain text.
        {PCB15, {{11, "X"}}, [](const Door& s) { EXPECT_EQ(s.caller.displayLevel, 1); }},
        {PCB14, {{25, std::string("\0\0ann\0\0", 7)}, {84, std::string("ann\0marie\0lee", 13)}}, [](const Door& s) {
             EXPECT_EQ(s.caller.firstName, "ANN");
             EXPECT_EQ(s.caller.lastName, std::string("MARIE\0LEE", 9));  // a NUL is a blank as a space is
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(&c - cases.data()));
        record.fill(' ');
        for (const auto& [offset, text] : c.fields) put(offset, text);
        resetDoorRecords(door);
        ASSERT_EQ(readAs(c.bbsType, "PCBoard.Sys"), -1);
        c.check(door);
    }
    EXPECT_FALSE(shown("Opening"));
}

TEST_F(PcboardSysTest, MissingOrShortFileIsFatal)
{
    struct Case {
        uint8_t bbsType;
        size_t size;  // 0: no file
        std::string message;
    };
    const Case cases[] = {
        {PCB12, 0, "ERROR: Can't read system file PCBOARD.SYS"},
        {PCB14, 0, "ERROR: ... Unable to open pcboard.sys file..."},
        {PCB15, 0, "ERROR: ... Unable to open pcboard.sys file..."},
        {PCB12, 127, "ERROR: PCBOARD.SYS is shorter than 128 bytes"},
        {PCB15, 1, "ERROR: PCBoard.Sys is shorter than 128 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        if (c.size == 0) {
            EXPECT_EQ(readDropFileAs(c.bbsType), 0);
        } else {
            EXPECT_EQ(readAs(c.bbsType, "PCBOARD.SYS", c.size), 0);
        }
        EXPECT_TRUE(shown(c.message + "\n"));
        std::filesystem::remove(machine.pathOf("PCBOARD.SYS"));
    }
}

}  // namespace
