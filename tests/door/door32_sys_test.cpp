// DOOR32.SYS: the caller's data from its 11 lines; where the caller is, from the comm type,
// the handle on line 2 and whether the sysop gave COM1 a line; a file that is not one.
#include "door/dropfiles/door32_sys.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "door/control/detection.h"
#include "door/control/startup.h"
#include "door/serial/port.h"
#include "door/serial/uart_driver.h"
#include "tests/door/startup_fixture.h"

namespace {

constexpr uint8_t BBS_TYPE_DOOR32 = 15;

// The host's side of an inherited descriptor: records what the door asks for and gives a
// scripted line, or refuses as for a descriptor that is not open.
class FakeOpener : public pc::LineOpener {
public:
    pc::Line* openInherited(int com, int fd, bool telnet, std::string& error) override
    {
        calls.push_back({com, fd, telnet});
        if (fd != OPEN_FD) {
            error = "descriptor " + std::to_string(fd) + " is not open";
            return nullptr;
        }
        return &line;
    }

    static constexpr int OPEN_FD = 7;
    struct Call {
        int com = 0;
        int fd = 0;
        bool telnet = false;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
    ScriptedLine line;
};

class Door32SysTest : public StartupFixture {
protected:
    Door32SysTest() { machine.pc.attachLineOpener(&opener); }

    // A whole DOOR32.SYS of a telnet call on handle 7, with the given lines instead.
    void writeDoor32(const std::map<int, std::string>& given, const std::string& name = "DOOR32.SYS")
    {
        std::map<int, std::string> lines{{1, "2"},  {2, "7"},   {3, "115200"}, {4, "Mystic BBS 1.12"},
                                         {5, "12"}, {6, "Jane Doe"}, {7, "Jdoe"}, {8, "100"},
                                         {9, "45"}, {10, "1"},  {11, "1"}};
        for (const auto& [number, text] : given) lines[number] = text;
        machine.writeFile(name, numberedLines(lines, 11));
    }
    // A telnet call on the handle, with no line on COM1 yet.
    void writeTelnetCall(int handle)
    {
        machine.pc.attachLine(1, nullptr);
        writeDoor32({{1, "2"}, {2, std::to_string(handle)}, {3, "115200"}, {6, "Jane Doe"}, {9, "45"}, {10, "1"}});
    }
    int read() { return endCode([&] { readDoor32Sys(door); }); }

    FakeOpener opener;  // outlives the machine it is attached to
};

TEST_F(Door32SysTest, ReadsItsLines)
{
    writeDoor32({{1, "2"}, {2, "7"}, {3, "38400"}, {4, "Mystic BBS 1.12"}, {5, "12"}, {6, "jane van doe"},
                 {7, "Jdoe"}, {8, "100"}, {9, "45"}, {10, "1"}, {11, "3"}});
    door.bbs.bbsName = "Brindlecove";
    ASSERT_EQ(read(), -1);
    EXPECT_FALSE(door.port.localOnly);
    EXPECT_EQ(door.port.callerPort, 1);
    EXPECT_EQ(door.caller.dropFileBaud, 38400);
    EXPECT_EQ(door.caller.firstName, "JANE");  // the real name, not the alias
    EXPECT_EQ(door.caller.lastName, "VANDOE");
    EXPECT_EQ(door.caller.securityLevel, 100);
    EXPECT_EQ(door.caller.timeLimit, 45);
    EXPECT_EQ(door.caller.displayLevel, 3);
    EXPECT_EQ(door.bbs.nodeNumber, 3);
    EXPECT_EQ(door.bbs.bbsName, "Brindlecove");  // line 4 names the BBS software
    EXPECT_EQ(firstRow(), "Opening \"DOOR32.SYS\".");
    EXPECT_TRUE(opener.calls.empty());  // COM1 has its line
}

TEST_F(Door32SysTest, Emulation)
{
    const std::pair<std::string, uint8_t> cases[] = {{"0", 1}, {"1", 3}, {"2", 3}, {"3", 5}, {"4", 3}, {"5", 1}};
    for (const auto& [emulation, displayLevel] : cases) {
        SCOPED_TRACE(emulation);
        resetDoorRecords(door);
        writeDoor32({{10, emulation}});
        ASSERT_EQ(read(), -1);
        EXPECT_EQ(door.caller.displayLevel, displayLevel);
    }
}

// Comm type x handle x whether the sysop gave COM1 a line: one table for where the caller is.
TEST_F(Door32SysTest, WhereTheCallerIs)
{
    enum class Call : uint8_t { Local, OnComOnesLine, OnTheHandle, Refused };
    struct Case {
        std::string commType;
        std::string handle;
        bool comOneSet;
        Call call;
        std::string said;  // on stderr, and for a refused start on the screen too
    };
    const std::string relayed =
        "DOOR32.SYS says local (comm type 0), and COM1 has a line: the BBS relays its caller on QUENDRIX_COM1, so "
        "the call is remote there\r\n";
    const std::string noHandle =
        "ERROR: DOOR32.SYS hands the door no caller's descriptor (handle -1): set QUENDRIX_COM1=stdio when the BBS "
        "puts the caller on stdin and stdout, or QUENDRIX_COM1=connect:HOST:PORT when it waits for the door to "
        "connect back\r\n";
    const std::string notOpen = "ERROR: DOOR32.SYS handle 9: descriptor 9 is not open\r\n";
    const Case cases[] = {
        {"0", "-1", false, Call::Local, ""},
        {"0", "7", false, Call::Local, ""},
        {"0", "9", false, Call::Local, ""},
        {"3", "-1", false, Call::Local, ""},  // an unknown type is no serial or telnet call
        {"0", "-1", true, Call::OnComOnesLine, relayed},  // Synchronet's Intercept I/O, ENiGMA's stdio
        {"0", "9", true, Call::OnComOnesLine, relayed},
        {"1", "-1", false, Call::Refused, noHandle},
        {"2", "-1", false, Call::Refused, noHandle},
        {"1", "7", false, Call::OnTheHandle, ""},
        {"2", "7", false, Call::OnTheHandle, ""},
        {"1", "9", false, Call::Refused, notOpen},
        {"2", "9", false, Call::Refused, notOpen},
        {"1", "-1", true, Call::OnComOnesLine, ""},
        {"2", "7", true, Call::OnComOnesLine, ""},
        {"2", "9", true, Call::OnComOnesLine, ""},  // the sysop's setting says where the caller is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commType + " / " + c.handle + (c.comOneSet ? " / COM1 set" : " / no COM1"));
        TestPc pc;
        FakeOpener fake;
        pc.pc.attachLineOpener(&fake);
        ScriptedLine line;
        if (c.comOneSet) pc.pc.attachLine(1, &line);
        Door fresh(pc.pc);
        pc.writeFile("DOOR32.SYS", numberedLines({{1, c.commType}, {2, c.handle}, {3, "38400"}, {5, "1"},
                                                   {6, "Jane Doe"}, {7, "jd"}, {8, "10"}, {9, "45"}, {10, "1"},
                                                   {11, "1"}},
                                                  11));
        const int code = ::endCode(pc.pc, [&] { readDoor32Sys(fresh); });
        EXPECT_EQ(code, c.call == Call::Refused ? 1 : -1);
        EXPECT_EQ(pc.pc.standardError(), c.said);
        if (c.call == Call::Refused) continue;
        EXPECT_EQ(fresh.port.localOnly, c.call == Call::Local);
        EXPECT_EQ(fresh.port.callerPort, c.call == Call::Local ? 0 : 1);
        EXPECT_EQ(pc.pc.line(1), c.call == Call::OnTheHandle ? &fake.line : c.comOneSet ? &line : nullptr);
        const std::vector<FakeOpener::Call> opened{{1, 7, c.commType == "2"}};
        EXPECT_EQ(fake.calls, c.call == Call::OnTheHandle ? opened : std::vector<FakeOpener::Call>{});
    }
}

// Too few lines, or no number where one belongs: the start ends on a line that names the
// file, the line and what it says, however the rest reads.
TEST_F(Door32SysTest, AFileThatIsNoDoor32SysEndsTheStart)
{
    struct Case {
        std::string contents;
        std::string said;
    };
    const std::map<int, std::string> whole{{1, "2"}, {2, "7"}, {3, "38400"}, {5, "1"}, {6, "Jane Doe"},
                                           {8, "10"}, {9, "45"}, {10, "1"}, {11, "1"}};
    auto with = [&](int line, const std::string& text) {
        std::map<int, std::string> lines = whole;
        lines[line] = text;
        return numberedLines(lines, 11);
    };
    const std::string fiveLines = numberedLines(whole, 5);
    const std::string file = "C:\\NODE2\\DOOR32.SYS ";
    const std::string notANumber = ", not a 32-bit whole number";
    const Case cases[] = {
        {"", file + "line 1 is missing: the file has 0 of the 11 lines of a DOOR32.SYS"},
        {fiveLines, file + "line 6 is missing: the file has 5 of the 11 lines of a DOOR32.SYS"},
        {with(1, "telnet"), file + "line 1 (comm type) is \"telnet\"" + notANumber},
        {with(2, "abc"), file + "line 2 (comm or socket handle) is \"abc\"" + notANumber},
        {with(2, ""), file + "line 2 (comm or socket handle) is \"\"" + notANumber},
        {with(2, "5x"), file + "line 2 (comm or socket handle) is \"5x\"" + notANumber},
        {with(2, "4294967303"), file + "line 2 (comm or socket handle) is \"4294967303\"" + notANumber},
        {with(2, "-"), file + "line 2 (comm or socket handle) is \"-\"" + notANumber},
        {with(3, "fast"), file + "line 3 (speed) is \"fast\"" + notANumber},
        {with(8, "$FF"), file + "line 8 (security level) is \"$FF\"" + notANumber},
        {with(9, "45min"), file + "line 9 (minutes left) is \"45min\"" + notANumber},
        {with(10, ""), file + "line 10 (emulation) is \"\"" + notANumber},
        {with(11, "one"), file + "line 11 (node number) is \"one\"" + notANumber},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        TestPc pc;
        FakeOpener fake;
        pc.pc.attachLineOpener(&fake);
        Door fresh(pc.pc);
        fresh.bbs.dropFilePath = "C:\\NODE2\\";
        pc.writeFile("NODE2/DOOR32.SYS", c.contents);
        EXPECT_EQ(::endCode(pc.pc, [&] { readDoor32Sys(fresh); }), 1);
        EXPECT_EQ(pc.pc.standardError(), "ERROR: " + c.said + "\r\n");
        EXPECT_TRUE(fake.calls.empty());
    }
}

TEST_F(Door32SysTest, NumbersMayHaveBlanksAroundThem)
{
    writeDoor32({{2, " 7 "}, {9, "45  "}, {11, " 3"}});
    machine.pc.attachLine(1, nullptr);
    ASSERT_EQ(read(), -1);
    EXPECT_EQ(door.caller.timeLimit, 45);
    EXPECT_EQ(door.bbs.nodeNumber, 3);
    EXPECT_EQ(opener.calls, (std::vector<FakeOpener::Call>{{1, 7, true}}));
}

TEST_F(Door32SysTest, TheCallOpensOnTheHandedOverLine)
{
    writeTelnetCall(FakeOpener::OPEN_FD);
    machine.writeFile("QUENDRIX.CTL", "BBSTYPE DOOR32\r\n");
    uartInitialise(door);
    portInitialise(door);
    detectMultitasker(door);
    ASSERT_EQ(endCode([&] { doorStartup(door, "QUENDRIX.CTL"); }), -1);
    EXPECT_EQ(machine.pc.line(1), &opener.line);
    EXPECT_EQ(opener.line.lastSpeedBps(), 115200u);
    EXPECT_NE(opener.line.sent().find("\x1b[!"), std::string::npos);  // the RIP query went to the caller
    EXPECT_EQ(door.caller.firstName, "JANE");
    EXPECT_EQ(com1.sent(), "");
}

TEST_F(Door32SysTest, AHandleThatIsNoOpenDescriptorEndsTheStartWithOne)
{
    writeTelnetCall(9);
    EXPECT_EQ(read(), 1);
    EXPECT_TRUE(shown("ERROR: DOOR32.SYS handle 9: descriptor 9 is not open\n")) << screenText();
    EXPECT_EQ(machine.pc.line(1), nullptr);
}

TEST_F(Door32SysTest, FoundWhateverTheCaseOfItsNameInTheDropFilePath)
{
    writeDoor32({{1, "0"}, {6, "Sam"}}, "NODE3/door32.sys");
    door.bbs.dropFilePath = "C:\\NODE3\\";
    ASSERT_EQ(read(), -1);
    EXPECT_EQ(door.caller.firstName, "SAM");
}

TEST_F(Door32SysTest, TheCommonRulesFinishIt)
{
    writeDoor32({{1, "0"}, {6, "sam spade"}, {9, "1200"}, {10, "1"}, {11, "0"}});
    door.bbs.maxTime = 999;
    ASSERT_EQ(readDropFileAs(BBS_TYPE_DOOR32), -1);
    EXPECT_EQ(door.caller.lastName, "SPADE");
    EXPECT_EQ(door.caller.timeLimit, 999);
    EXPECT_EQ(door.bbs.nodeNumber, 1);
    EXPECT_TRUE(door.caller.inputField);
}

TEST_F(Door32SysTest, AMissingFileIsFatal)
{
    EXPECT_EQ(read(), 0);
    EXPECT_TRUE(shown("ERROR: Cannot load DOOR32.SYS\n"));
}

}  // namespace
