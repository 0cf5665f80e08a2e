// The telnet codec as tables: the opening, the Q-method answers, the data path with its CR
// rules, sequences split across reads, and garbage.
#include "host/lines/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace host::telnet;

std::string bytes(std::initializer_list<int> values)
{
    std::string text;
    for (int value : values) text.push_back(static_cast<char>(value));
    return text;
}

std::string cmd(uint8_t verb, uint8_t option)
{
    return bytes({IAC, verb, option});
}

std::string repeated(const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

struct Decoded {
    std::string data;
    std::string replies;
};

// Decodes each piece as one read.
Decoded decode(host::TelnetState& state, const std::vector<std::string>& reads)
{
    Decoded out;
    for (const std::string& read : reads)
        host::telnetDecode(state, {reinterpret_cast<const uint8_t*>(read.data()), read.size()}, out.data, out.replies);
    return out;
}

host::TelnetState opened()
{
    host::TelnetState state;
    std::string opening;
    host::telnetOpen(state, opening);
    return state;
}

constexpr uint8_t TTYPE = 24;
constexpr uint8_t NAWS = 31;

TEST(Telnet, OpeningOffersEchoSgaBinaryAndAsksForSgaBinary)
{
    host::TelnetState state;
    std::string opening;
    host::telnetOpen(state, opening);
    EXPECT_EQ(opening, cmd(WILL, OPTION_ECHO) + cmd(WILL, OPTION_SGA) + cmd(DO, OPTION_SGA) + cmd(WILL, OPTION_BINARY) +
                           cmd(DO, OPTION_BINARY));
}

struct NegotiationCase {
    const char* name;
    std::string received;
    std::string replies;
};

TEST(Telnet, AnswersOnlyWhatChangesAnOptionsState)
{
    const std::string agreeAll = cmd(DO, OPTION_ECHO) + cmd(DO, OPTION_SGA) + cmd(WILL, OPTION_SGA) +
                                 cmd(DO, OPTION_BINARY) + cmd(WILL, OPTION_BINARY);
    const std::vector<NegotiationCase> cases{
        {"answers to our own requests", agreeAll, ""},
        {"an agreement repeated", agreeAll + agreeAll, ""},
        {"a refusal of our request", cmd(DONT, OPTION_ECHO) + cmd(WONT, OPTION_BINARY), ""},
        {"asked again after refusing", cmd(DONT, OPTION_ECHO) + cmd(DO, OPTION_ECHO), cmd(WILL, OPTION_ECHO)},
        {"caller turns binary off once", agreeAll + cmd(WONT, OPTION_BINARY) + cmd(WONT, OPTION_BINARY),
         cmd(DONT, OPTION_BINARY)},
        {"caller stops our echo once", agreeAll + cmd(DONT, OPTION_ECHO) + cmd(DONT, OPTION_ECHO),
         cmd(WONT, OPTION_ECHO)},
        {"unsupported options refused", cmd(DO, TTYPE) + cmd(WILL, NAWS), cmd(WONT, TTYPE) + cmd(DONT, NAWS)},
        {"a refused request repeated", repeated(cmd(DO, TTYPE) + cmd(WILL, NAWS), 1000), cmd(WONT, TTYPE) + cmd(DONT, NAWS)},
        {"refused again once given up", cmd(WILL, NAWS) + cmd(WONT, NAWS) + cmd(WILL, NAWS),
         cmd(DONT, NAWS) + cmd(DONT, NAWS)},
        {"an unasked terminal type refused", cmd(WILL, TTYPE), cmd(DONT, TTYPE)},
        {"caller's echo refused", cmd(WILL, OPTION_ECHO), cmd(DONT, OPTION_ECHO)},
        {"turning off what is off", cmd(WONT, NAWS) + cmd(DONT, TTYPE), ""},
    };
    for (const NegotiationCase& c : cases) {
        host::TelnetState state = opened();
        Decoded out = decode(state, {c.received});
        EXPECT_EQ(out.replies, c.replies) << c.name;
        EXPECT_EQ(out.data, "") << c.name;
    }
}

TEST(Telnet, TheTerminalTypeAskedIsRequestedOnceTheCallerAgrees)
{
    host::TelnetState state = opened();
    std::string asked;
    host::telnetAskTerminalType(state, asked);
    EXPECT_EQ(asked, cmd(DO, TTYPE));
    Decoded out = decode(state, {cmd(WILL, TTYPE) + cmd(WILL, TTYPE) +
                                 bytes({IAC, SB, TTYPE, 0, 'X', 'T', 'E', 'R', 'M', IAC, SE}) + "a"});
    EXPECT_EQ(out.replies, bytes({IAC, SB, TTYPE, 1, IAC, SE}));
    EXPECT_EQ(out.data, "a");
}

TEST(Telnet, WithoutOpeningACallersOfferIsAcceptedOnce)
{
    host::TelnetState state;
    Decoded out = decode(state, {cmd(WILL, OPTION_BINARY) + cmd(WILL, OPTION_BINARY)});
    EXPECT_EQ(out.replies, cmd(DO, OPTION_BINARY));
}

struct DataCase {
    const char* name;
    std::string received;
    std::string text;           // the door's, whatever the binary mode
    std::string relayedBinary;  // a relayed program's, once the caller is in BINARY
};

TEST(Telnet, DataPathRemovesCommandsAndKeepsTheCallersBytes)
{
    const std::vector<DataCase> cases{
        {"plain", "hello", "hello", "hello"},
        {"IAC IAC", bytes({'a', IAC, IAC, 'b'}), bytes({'a', 0xFF, 'b'}), bytes({'a', 0xFF, 'b'})},
        {"CR LF", "a\r\nb", "a\rb", "a\r\nb"},
        {"CR NUL", std::string("a\r\0b", 4), "a\rb", std::string("a\r\0b", 4)},
        {"CR alone", "a\rb", "a\rb", "a\rb"},
        {"CR CR LF", "\r\r\n", "\r\r", "\r\r\n"},
        {"LF alone", "a\nb", "a\nb", "a\nb"},
        {"CR then FFh", bytes({'\r', IAC, IAC}), bytes({'\r', 0xFF}), bytes({'\r', 0xFF})},
        {"two-byte commands", bytes({'a', IAC, 241, IAC, 246, IAC, 249, 'b'}), "ab", "ab"},
        {"subnegotiation", bytes({'a', IAC, SB, TTYPE, 0, 'x', IAC, IAC, 'y', IAC, SE, 'b'}), "ab", "ab"},
        {"IAC and a non-command", bytes({'a', IAC, 'Z', 'b'}), "ab", "ab"},
        {"a stray SE", bytes({'a', IAC, SE, 'b'}), "ab", "ab"},
    };
    for (const DataCase& c : cases) {
        host::TelnetState plain = opened();
        EXPECT_EQ(decode(plain, {c.received}).data, c.text) << c.name;
        host::TelnetState binary = opened();
        decode(binary, {cmd(WILL, OPTION_BINARY)});
        EXPECT_EQ(decode(binary, {c.received}).data, c.text) << c.name << " in binary";
        binary.relaying = true;
        EXPECT_EQ(decode(binary, {c.received}).data, c.relayedBinary) << c.name << " relayed in binary";
        host::TelnetState relayedPlain = opened();
        relayedPlain.relaying = true;
        EXPECT_EQ(decode(relayedPlain, {c.received}).data, c.text) << c.name << " relayed outside binary";
    }
}

TEST(Telnet, EverySequenceMaySplitAcrossReads)
{
    const std::vector<std::string> streams{
        cmd(DO, OPTION_ECHO) + "ab" + cmd(WILL, NAWS) + bytes({IAC, SB, NAWS, 0, 80, 0, 24, IAC, SE}) + "c",
        bytes({'x', IAC, IAC, '\r', '\n', '\r', 0, 'y', IAC, 246, IAC, DO, TTYPE}),
    };
    for (const std::string& stream : streams) {
        host::TelnetState whole = opened();
        Decoded expected = decode(whole, {stream});
        for (size_t cut = 1; cut < stream.size(); ++cut) {
            host::TelnetState split = opened();
            Decoded out = decode(split, {stream.substr(0, cut), stream.substr(cut)});
            EXPECT_EQ(out.data, expected.data) << "cut at " << cut;
            EXPECT_EQ(out.replies, expected.replies) << "cut at " << cut;
        }
        host::TelnetState byteWise = opened();
        std::vector<std::string> singles;
        for (char c : stream) singles.emplace_back(1, c);
        EXPECT_EQ(decode(byteWise, singles).data, expected.data);
    }
}

TEST(Telnet, ALoneIacAtTheEndOfAReadWaitsForTheNext)
{
    host::TelnetState state = opened();
    EXPECT_EQ(decode(state, {bytes({'a', IAC})}).data, "a");
    EXPECT_EQ(decode(state, {bytes({IAC, 'b'})}).data, bytes({0xFF, 'b'}));
}

TEST(Telnet, ACrAtTheEndOfAReadIsDeliveredAtOnce)
{
    host::TelnetState state = opened();
    EXPECT_EQ(decode(state, {"a\r"}).data, "a\r");
    EXPECT_EQ(decode(state, {"\nb"}).data, "b");
}

TEST(Telnet, ASubnegotiationSpansReads)
{
    host::TelnetState state = opened();
    Decoded out = decode(state, {bytes({'a', IAC, SB, TTYPE}), "xterm", bytes({IAC}), bytes({SE, 'b'})});
    EXPECT_EQ(out.data, "ab");
}

// The caller's data resumes after the subnegotiation's IAC SE, however long it ran; an
// IAC IAC inside it is its own data, not its end.
TEST(Telnet, ALongSubnegotiationIsDroppedUpToItsEnd)
{
    constexpr uint8_t NEW_ENVIRON = 39;
    for (size_t length : {10u, 1023u, 1024u, 1030u, 100000u}) {
        std::string body;
        for (size_t i = 0; i < length; ++i) body += i % 97 == 96 ? bytes({IAC, IAC}) : std::string(1, char('A' + i % 26));
        const std::string stream = bytes({IAC, SB, NEW_ENVIRON}) + body + bytes({IAC, SE}) + "hello";
        std::vector<std::string> reads;
        for (size_t at = 0; at < stream.size(); at += 1000) reads.push_back(stream.substr(at, 1000));
        for (const std::vector<std::string>& pieces : {std::vector<std::string>{stream}, reads}) {
            host::TelnetState state = opened();
            Decoded out = decode(state, pieces);
            EXPECT_EQ(out.data, "hello") << length << " bytes in " << pieces.size() << " reads";
            EXPECT_EQ(out.replies, "") << length;
        }
    }
}

TEST(Telnet, ACommandInsideASubnegotiationEndsIt)
{
    host::TelnetState state = opened();
    Decoded out = decode(state, {bytes({IAC, SB, TTYPE, 1}) + cmd(WILL, NAWS) + "ok"});
    EXPECT_EQ(out.replies, cmd(DONT, NAWS));
    EXPECT_EQ(out.data, "ok");
}

TEST(Telnet, EncodingDoublesOnlyFFh)
{
    std::string wire;
    for (int byte = 0; byte < 256; ++byte) host::telnetEncode(static_cast<uint8_t>(byte), wire);
    ASSERT_EQ(wire.size(), 257u);
    EXPECT_EQ(wire.substr(255), bytes({IAC, IAC}));
    EXPECT_EQ(static_cast<uint8_t>(wire[13]), 13);
}

}  // namespace
