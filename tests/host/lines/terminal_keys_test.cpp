// The caller terminal's key sequences: what each client sends, whole or split across reads,
// and what is no key and reaches the door.
#include "host/lines/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string filter(host::TerminalKeys& state, const std::string& read)
{
    std::string data;
    host::dropTerminalKeys(state, {reinterpret_cast<const uint8_t*>(read.data()), read.size()}, data);
    return data;
}

struct ClientKeys {
    const char* client;
    std::vector<std::string> sequences;
};

// As recorded from each client's bytes on the wire (Debian's telnet and plink -telnet in
// tmux), or as the terminal's documentation lists them (PuTTY's keyboard modes).
const std::vector<ClientKeys> CLIENTS{
    {"telnet and plink: cursor, editing and function keys",
     {"\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "\x1b[1~", "\x1b[2~", "\x1b[3~", "\x1b[4~", "\x1b[5~", "\x1b[6~",
      "\x1bOP", "\x1bOQ", "\x1bOR", "\x1bOS", "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~",
      "\x1b[23~", "\x1b[24~", "\x1b[1;5A", "\x1b[1;5D", "\x1b[1;2P"}},
    {"telnet: application cursor and keypad mode", {"\x1bOA", "\x1bOB", "\x1bOC", "\x1bOD", "\x1bOu"}},
    {"PuTTY ESC[n~ and VT400 modes", {"\x1b[11~", "\x1b[12~", "\x1b[13~", "\x1b[14~"}},
    {"PuTTY VT100+ mode", {"\x1bOT", "\x1bOU", "\x1bOV", "\x1bOW", "\x1bOX", "\x1bOY", "\x1bOZ", "\x1bO["}},
    {"PuTTY rxvt Home and End", {"\x1b[H", "\x1bOw"}},
    {"xterm", {"\x1b[H", "\x1b[F", "\x1bOH", "\x1bOF", "\x1b[E", "\x1b[3;5~", "\x1b[1;6C", "\x1b[27;5;13~"}},
    {"Linux console", {"\x1b[[A", "\x1b[[B", "\x1b[[C", "\x1b[[D", "\x1b[[E", "\x1b[G"}},
    {"PuTTY SCO mode",
     {"\x1b[M", "\x1b[X", "\x1b[Y", "\x1b[j", "\x1b[k", "\x1b[v", "\x1b[w", "\x1b[{", "\x1b[I", "\x1b[G", "\x1b[L",
      "\x1b[@"}},
    {"a late cursor position report", {"\x1b[24;80R", "\x1b[1;2R"}},
};

TEST(TerminalKeys, EveryClientsKeysReachTheDoorAsNothingWholeOrSplitAcrossReads)
{
    for (const ClientKeys& client : CLIENTS) {
        for (const std::string& sequence : client.sequences) {
            const std::string typed = "a" + sequence + "b";
            for (size_t cut = 0; cut < typed.size(); ++cut) {
                host::TerminalKeys state;
                std::string data = filter(state, typed.substr(0, cut));
                data += filter(state, typed.substr(cut));
                EXPECT_EQ(data, "ab") << client.client << ": " << sequence.substr(1) << " cut at " << cut;
                EXPECT_FALSE(host::holdsTerminalKeys(state));
            }
        }
    }
}

struct PassCase {
    const char* name;
    std::string received;
    std::string data;
};

TEST(TerminalKeys, WhatIsNoKeySequenceReachesTheDoor)
{
    const std::string longRun = "\x1b[" + std::string(200, '1');
    const std::vector<PassCase> cases{
        {"Esc then a letter", "\x1bx", "\x1bx"},
        {"Esc, Esc and an arrow", "\x1b\x1b[A", "\x1b"},
        {"Esc then Enter", "\x1b\r", "\x1b\r"},
        {"a sequence broken by Enter", "\x1b[1\rok", "\x1b[1\rok"},
        {"a sequence broken by Esc", "\x1b[1\x1b[Dok", "\x1b[1ok"},
        {"ESC O broken by a control", "\x1bO\x08", "\x1bO\x08"},
        {"the Linux form broken", "\x1b[[1", "\x1b[[1"},
        {"a byte past ASCII", "\x1b[\xC3\xA9", "\x1b[\xC3\xA9"},
        {"CP437 and UTF-8 around a key", "\x82\x1b[D\xC3\xA9", "\x82\xC3\xA9"},
        {"a parameter run without end", longRun + "A", longRun + "A"},
        {"no ESC", "[A OP [1~", "[A OP [1~"},
    };
    for (const PassCase& c : cases) {
        host::TerminalKeys state;
        EXPECT_EQ(filter(state, c.received), c.data) << c.name;
        EXPECT_FALSE(host::holdsTerminalKeys(state)) << c.name;
    }
}

TEST(TerminalKeys, TheStartOfASequenceIsHeldUntilItsRestOrItsRelease)
{
    struct HeldCase {
        const char* name;
        std::string received;
    };
    for (const HeldCase& c : {HeldCase{"a lone Esc", "\x1b"}, HeldCase{"ESC [", "\x1b["}, HeldCase{"ESC O", "\x1bO"},
                              HeldCase{"parameters", "\x1b[1;5"}, HeldCase{"the Linux form", "\x1b[["}}) {
        host::TerminalKeys state;
        EXPECT_EQ(filter(state, "a" + c.received), "a") << c.name;
        EXPECT_TRUE(host::holdsTerminalKeys(state)) << c.name;
        std::string released;
        host::releaseTerminalKeys(state, released);
        EXPECT_EQ(released, c.received) << c.name;
        EXPECT_FALSE(host::holdsTerminalKeys(state)) << c.name;
        // What comes after a release is taken afresh.
        EXPECT_EQ(filter(state, "A~"), "A~") << c.name;
    }
}

TEST(TerminalKeys, AParameterRunWithoutEndHoldsNoMoreThanTheBound)
{
    host::TerminalKeys state;
    std::string data = filter(state, "\x1b[");
    for (int i = 0; i < 100000; ++i) {
        data += filter(state, "9");
        ASSERT_LE(state.length, host::MAX_KEY_SEQUENCE);
    }
    EXPECT_EQ(data.size() + state.length, 100002u);
    EXPECT_EQ(data.substr(0, 3), "\x1b[9");
}

}  // namespace
