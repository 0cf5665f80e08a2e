// The caller's line as real clients use it: DEL for Backspace, CR LF for Enter in BINARY, a
// UTF-8 or a CP437 terminal found out, and callers who flood the negotiation or stop reading.
#include <gtest/gtest.h>

#include <signal.h>

#include "tests/e2e/door_steps.h"

namespace {

using namespace host::telnet;

constexpr std::string_view SIGN_OFF = "[QUENDRIx]  version 1.0  The Vantorel";

struct LineCase {
    const char* name;
    CallerLine caller;
    std::string options;
    CallerTerminal terminal;
};

void PrintTo(const LineCase& line, std::ostream* out) { *out << line.name; }

std::string lineName(const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; }

const LineCase EVERY_LINE[] = {
    {"Raw", CallerLine::SocketFd, "", CallerTerminal::Silent},
    {"Telnet", CallerLine::Telnet, "", CallerTerminal::Silent},
    {"RawUtf8", CallerLine::SocketFd, ",utf8", CallerTerminal::Utf8},
    {"TelnetUtf8", CallerLine::Telnet, ",utf8", CallerTerminal::Utf8},
    {"Stdio", CallerLine::Stdio, "", CallerTerminal::Silent},
    {"Serial", CallerLine::SerialPty, "", CallerTerminal::Silent},
};

DoorOptions optionsOf(const LineCase& line)
{
    return DoorOptions().on(line.caller).withLineOptions(line.options).withTerminal(line.terminal);
}

class CallersBackspace : public ::testing::TestWithParam<LineCase> {};

TEST_P(CallersBackspace, DelMendsThePageReasonAndTheChatAndAQuitAfterItIsRecognised)
{
    DoorDirectory directory;
    directory.setConfig(23, "YES");  // the caller may /quit
    DoorProcess door(directory, optionsOf(GetParam()));
    ASSERT_TRUE(startPage(door, "Hellp\x7fo sysop")) << door.callerScreen().dump();
    EXPECT_NE(directory.read("PAGE.LOG").find("JANE bothered you about: \r\nHello sysop\r\n"), std::string::npos)
        << directory.read("PAGE.LOG");
    door.typeSysop("\r");
    ASSERT_TRUE(chatShown(door));
    door.typeCaller("Typx\x7fo");
    ASSERT_TRUE(door.waitFor([&] { return door.sysopScreen().contains("Typo") && door.callerScreen().contains("Typo"); }))
        << door.sysopScreen().dump();
    EXPECT_FALSE(door.sysopScreen().contains("\u2302"));
    door.typeCaller("\r/quix\x7ft\r");
    EXPECT_EQ(door.waitExit(), 0);
    EXPECT_TRUE(door.sysopScreen().contains(SIGN_OFF)) << door.sysopScreen().dump();
}

INSTANTIATE_TEST_SUITE_P(EveryLine, CallersBackspace, ::testing::ValuesIn(EVERY_LINE), lineName);

TEST(CallersDel, IsKeptWithTheDelOption)
{
    DoorDirectory directory;
    DoorProcess door(directory, DoorOptions().withLineOptions(",del"));
    ASSERT_TRUE(startPage(door, "Hellp\x7fo sysop"));
    EXPECT_EQ(directory.read("PAGE.LOG").find("Hello sysop"), std::string::npos) << directory.read("PAGE.LOG");
}

class CallersTerminalKeys : public ::testing::TestWithParam<LineCase> {};

// Arrow, function and editing keys as Linux telnet, PuTTY in SCO mode and the Linux console send them.
TEST_P(CallersTerminalKeys, TypeNothingIntoThePageReason)
{
    DoorDirectory directory;
    DoorProcess door(directory, optionsOf(GetParam()));
    ASSERT_TRUE(startPage(door, "Can you\x1b[D\x1b[D\x1bOP\x1b[1~\x1b[3~ help\x1b[M\x1b[[A?")) << door.callerScreen().dump();
    EXPECT_NE(directory.read("PAGE.LOG").find("JANE bothered you about: \r\nCan you help?\r\n"), std::string::npos)
        << directory.read("PAGE.LOG");
}

INSTANTIATE_TEST_SUITE_P(EveryLine, CallersTerminalKeys, ::testing::ValuesIn(EVERY_LINE), lineName);

TEST(CallersTerminalKeys, AreKeptWithTheKeysOption)
{
    DoorDirectory directory;
    DoorProcess door(directory, DoorOptions().withLineOptions(",keys"));
    ASSERT_TRUE(startPage(door, "Can you\x1b[D help"));
    EXPECT_NE(directory.read("PAGE.LOG").find("Can you [D help"), std::string::npos) << directory.read("PAGE.LOG");
}

struct EnterCase {
    const char* name;
    std::string enter;
};

void PrintTo(const EnterCase& enter, std::ostream* out) { *out << enter.name; }

class BinaryTelnetEnter : public ::testing::TestWithParam<EnterCase> {};

// The test's telnet client agrees to BINARY, as PuTTY and SyncTERM do.
TEST_P(BinaryTelnetEnter, EndsTheReasonWithoutCancellingThePage)
{
    DoorDirectory directory;
    DoorProcess door(directory, DoorOptions().on(CallerLine::Telnet));
    ASSERT_TRUE(reachReasonPrompt(door));
    door.typeCaller("Help with the board" + GetParam().enter);
    ASSERT_TRUE(door.waitForSysop(PAGING));
    // An LF taken as a key would have ended the page before its light got this far.
    ASSERT_TRUE(door.waitFor([&] { return door.callerScreen().foreground(6, 17) == 10; })) << door.callerScreen().dump();
    door.typeSysop("\r");
    EXPECT_TRUE(chatShown(door)) << door.sysopScreen().dump();
    door.typeSysop("/exit\r");
    EXPECT_EQ(door.waitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Telnet, BinaryTelnetEnter,
                         ::testing::Values(EnterCase{"CrLf", "\r\n"}, EnterCase{"CrNul", std::string("\r\0", 2)}),
                         [](const auto& test) { return std::string(test.param.name); });

struct TerminalCase {
    const char* name;
    CallerLine caller;
    std::string options;
    CallerTerminal terminal;
    std::string typedE;  // é as the terminal sends it
};

void PrintTo(const TerminalCase& terminal, std::ostream* out) { *out << terminal.name; }

class CallersTerminal : public ::testing::TestWithParam<TerminalCase> {};

// The caller types an é in the chat: both screens show it only when the door has found out
// how the terminal sends and draws it.
TEST_P(CallersTerminal, IsFoundOutWhenTheLineOpens)
{
    const TerminalCase& c = GetParam();
    DoorDirectory directory;
    DoorProcess door(directory, DoorOptions().on(c.caller).withLineOptions(c.options).withTerminal(c.terminal));
    ASSERT_TRUE(reachChat(door, "\r")) << door.callerScreen().dump();
    // The probe came first and was erased before the door's own text.
    EXPECT_EQ(door.callerBytes().find("\r\xC3\xA9\x1b[6n\r  \r"), 0u);
    door.typeCaller("Caf" + c.typedE);
    EXPECT_TRUE(door.waitFor([&] { return door.sysopScreen().contains("Caf\u00e9") && door.callerScreen().contains("Caf\u00e9"); }))
        << door.sysopScreen().dump() << door.callerScreen().dump();
    door.typeSysop("/exit\r");
    EXPECT_EQ(door.waitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Auto, CallersTerminal,
    ::testing::Values(TerminalCase{"TelnetUtf8", CallerLine::Telnet, "", CallerTerminal::Utf8, "\xC3\xA9"},
                      TerminalCase{"TelnetCp437", CallerLine::Telnet, "", CallerTerminal::Cp437, "\x82"},
                      TerminalCase{"TelnetSilent", CallerLine::Telnet, "", CallerTerminal::Silent, "\x82"},
                      TerminalCase{"RawUtf8", CallerLine::SocketFd, ",auto", CallerTerminal::Utf8, "\xC3\xA9"},
                      TerminalCase{"RawSilent", CallerLine::SocketFd, ",auto", CallerTerminal::Silent, "\x82"}),
    [](const auto& test) { return std::string(test.param.name); });

std::string repeated(const std::string& text, size_t times)
{
    std::string all;
    all.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i) all += text;
    return all;
}

size_t count(const std::string& text, std::string_view what)
{
    size_t found = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++found;
    return found;
}

TEST(NegotiationFlood, ARefusedRequestRepeatedIsAnsweredOnceAndSigtermEndsTheDoor)
{
    DoorDirectory directory;
    DoorProcess door(directory, DoorOptions().on(CallerLine::Telnet));
    ASSERT_TRUE(reachReasonPrompt(door));
    door.stopReadingCaller();
    const std::string flood = repeated(std::string{char(IAC), char(DO), char(99), char(IAC), char(WILL), char(98)}, 1 << 20);
    EXPECT_EQ(door.sendCallerWire(flood, Millis(30000)), flood.size());
    door.resumeReadingCaller();
    // A request sent after the flood is answered only once the flood has been read.
    door.sendCallerWire(std::string{char(IAC), char(DO), char(97)});
    ASSERT_TRUE(door.waitFor([&] { return count(door.callerWire(), std::string{char(IAC), char(WONT), char(97)}) == 1; }));
    EXPECT_EQ(count(door.callerWire(), std::string{char(IAC), char(WONT), char(99)}), 1u);
    EXPECT_EQ(count(door.callerWire(), std::string{char(IAC), char(DONT), char(98)}), 1u);
    door.signal(SIGTERM);
    EXPECT_EQ(door.waitExit(Millis(5000)), 128 + SIGTERM);
}

// Requests that each need an answer, from a caller who never reads: the answers fill the
// line's output, and then the door reads no more of them.
TEST(NegotiationFlood, OfAnsweredRequestsFromACallerWhoDoesNotReadIsNotReadWithoutEnd)
{
    DoorDirectory directory;
    DoorProcess door(directory, DoorOptions().on(CallerLine::Telnet));
    ASSERT_TRUE(reachReasonPrompt(door));
    door.stopReadingCaller();
    const std::string flood = repeated(std::string{char(IAC), char(WILL), char(99), char(IAC), char(WONT), char(99)}, 8 << 20);
    EXPECT_LT(door.sendCallerWire(flood, Millis(10000)), flood.size() / 2);
    door.signal(SIGTERM);
    EXPECT_EQ(door.waitExit(Millis(5000)), 128 + SIGTERM);
}

class CallerWhoStopsReading : public ::testing::TestWithParam<LineCase> {};

TEST_P(CallerWhoStopsReading, IsACarrierLossOnceTheWritesHaveStalled)
{
    DoorDirectory directory;
    LineCase line = GetParam();
    line.options += ",stall:1";
    DoorProcess door(directory, optionsOf(line).withCallerReceiveBytes(STALLING_RECEIVE_BYTES));
    ASSERT_TRUE(reachAStalledPhoto(directory, door));
    EXPECT_EQ(door.waitExit(), 0) << door.sysopScreen().dump();
    EXPECT_TRUE(door.sysopScreen().contains(CARRIER_DROPPED)) << door.sysopScreen().dump();
    EXPECT_TRUE(door.consoleRestored());
}

TEST_P(CallerWhoStopsReading, DoesNotHoldASigterm)
{
    DoorDirectory directory;
    DoorProcess door(directory, optionsOf(GetParam()).withCallerReceiveBytes(STALLING_RECEIVE_BYTES));
    ASSERT_TRUE(reachAStalledPhoto(directory, door));
    door.settle(Millis(500));
    door.signal(SIGTERM);
    EXPECT_EQ(door.waitExit(), 128 + SIGTERM) << door.sysopScreen().dump();
    EXPECT_TRUE(door.consoleRestored());
}

INSTANTIATE_TEST_SUITE_P(Lines, CallerWhoStopsReading,
                         ::testing::Values(EVERY_LINE[0], EVERY_LINE[1], EVERY_LINE[3]), lineName);

}  // namespace
