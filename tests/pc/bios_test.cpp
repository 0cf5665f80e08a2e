// The BIOS as the door's console code sees it: video services per adapter kind, the
// equipment list, the keyboard buffer and the shift flags in the data area.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/pc/fake_view.h"
#include "tests/support/test_pc.h"

namespace {

pc::Registers call(pc::Pc& pc, uint8_t number, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0)
{
    pc::Registers regs;
    regs.ax = ax;
    regs.bx = bx;
    regs.cx = cx;
    regs.dx = dx;
    pc.intr(number, regs);
    return regs;
}

struct AdapterCase {
    pc::AdapterKind adapter;
    uint16_t egaInfoBx;   // after INT 10h 12h with BX = 0010h
    uint16_t initialMode;  // INT 11h bits 4-5
    uint16_t fontHeight;   // CX after INT 10h 1130h with CX = 0
};

std::string adapterName(const ::testing::TestParamInfo<AdapterCase>& test)
{
    constexpr std::array names{"Mono", "Cga", "EgaMono", "VgaColour"};
    return names.at(static_cast<size_t>(test.param.adapter));
}

class AdapterTest : public ::testing::TestWithParam<AdapterCase> {};

TEST_P(AdapterTest, AnswersAsTheAdapterWould)
{
    TestPc machine;
    machine.pc.setAdapter(GetParam().adapter);
    EXPECT_EQ(call(machine.pc, 0x10, 0x1200, 0x0010).bx, GetParam().egaInfoBx);
    EXPECT_EQ((call(machine.pc, 0x11, 0).ax >> 4) & 3, GetParam().initialMode);
    EXPECT_EQ(call(machine.pc, 0x10, 0x1130).cx, GetParam().fontHeight);
}

INSTANTIATE_TEST_SUITE_P(AllFour, AdapterTest,
                         ::testing::Values(AdapterCase{pc::AdapterKind::Mono, 0x0010, 3, 0},
                                           AdapterCase{pc::AdapterKind::Cga, 0x0010, 2, 0},
                                           AdapterCase{pc::AdapterKind::EgaMono, 0x0103, 2, 14},
                                           AdapterCase{pc::AdapterKind::VgaColour, 0x0003, 2, 16}),
                         adapterName);

TEST(VideoBiosTest, FontHeightFollowsTheLoadedFont)
{
    TestPc machine;
    EXPECT_EQ(call(machine.pc, 0x10, 0x1130).cx, 16);  // VGA colour unless a test picks another
    machine.pc.setCharacterHeight(8);
    EXPECT_EQ(call(machine.pc, 0x10, 0x1130).cx, 8);
}

TEST(VideoBiosTest, CursorTypeAndPosition)
{
    TestPc machine;
    call(machine.pc, 0x10, 0x0100, 0, 0x2000);
    EXPECT_TRUE(machine.pc.video().cursorHidden());
    call(machine.pc, 0x10, 0x0100, 0, 0x0E0F);
    call(machine.pc, 0x10, 0x0200, 0, 0, 0x1804);
    const pc::Registers regs = call(machine.pc, 0x10, 0x0300);
    EXPECT_EQ(regs.cx, 0x0E0F);
    EXPECT_EQ(regs.dx, 0x1804);
    EXPECT_EQ(machine.pc.video().cursorRow, 24);
    EXPECT_EQ(machine.pc.video().cursorColumn, 4);
}

TEST(VideoBiosTest, SetModeClearsTheScreenAndGetModeReportsIt)
{
    TestPc machine;
    EXPECT_EQ(machine.pc.video().character(40, 12), ' ') << "the screen starts blank";
    EXPECT_EQ(machine.pc.video().attribute(40, 12), 0x07);
    machine.pc.video().setCell(79, 24, 'X', 0x4F);
    call(machine.pc, 0x10, 0x0200, 0, 0, 0x0505);
    call(machine.pc, 0x10, 0x0007);
    EXPECT_EQ(machine.pc.video().character(79, 24), ' ');
    EXPECT_EQ(machine.pc.video().attribute(79, 24), 0x07);
    EXPECT_EQ(machine.pc.video().cursorRow, 0);
    const pc::Registers regs = call(machine.pc, 0x10, 0x0F00);
    EXPECT_EQ(regs.al(), 7);
    EXPECT_EQ(regs.ah(), 80);
    EXPECT_EQ(machine.pc.peekb(0x40, 0x49), 7);
}

TEST(VideoBiosTest, VideoMemoryIsCharacterThenAttribute)
{
    TestPc machine;
    machine.pc.pokeb(0xB800, (24 * 80 + 79) * 2, 'Z');
    machine.pc.pokeb(0xB800, (24 * 80 + 79) * 2 + 1, 0x1E);
    EXPECT_EQ(machine.pc.video().character(79, 24), 'Z');
    EXPECT_EQ(machine.pc.peekb(0xB800, (24 * 80 + 79) * 2 + 1), 0x1E);
    machine.pc.pokeb(0xB800, 4000, 'Q');  // past the last cell: no memory there
    EXPECT_EQ(machine.pc.peekb(0xB800, 4000), 0xFF);
}

TEST(KeyboardBiosTest, PeekLeavesTheKeyAndReadTakesIt)
{
    TestPc machine;
    EXPECT_TRUE(call(machine.pc, 0x16, 0x0100).zero);
    machine.pc.keyboard().push(0x3B00);  // F1
    machine.pc.keyboard().push(0x1C0D);
    pc::Registers peek = call(machine.pc, 0x16, 0x0100);
    EXPECT_FALSE(peek.zero);
    EXPECT_EQ(peek.ax, 0x3B00);
    EXPECT_EQ(call(machine.pc, 0x16, 0x0000).ax, 0x3B00);
    EXPECT_EQ(call(machine.pc, 0x16, 0x0000).ax, 0x1C0D);
    EXPECT_TRUE(call(machine.pc, 0x16, 0x0100).zero);
}

TEST(KeyboardBiosTest, KeysBeyondTheBufferAreHeldAndMoveInInOrder)
{
    TestPc machine;
    pc::Keyboard& keyboard = machine.pc.keyboard();
    const size_t typed = pc::Keyboard::CAPACITY + pc::Keyboard::HELD;
    for (size_t i = 0; i < typed; ++i) EXPECT_TRUE(keyboard.push(static_cast<uint16_t>(0x1E00 + i)));
    EXPECT_FALSE(keyboard.push(0x2D00)) << "the held keys are bounded: the console keeps the rest";
    for (size_t i = 0; i < typed; ++i) ASSERT_EQ(call(machine.pc, 0x16, 0x0000).ax, 0x1E00 + i);
    EXPECT_TRUE(call(machine.pc, 0x16, 0x0100).zero);
    EXPECT_TRUE(keyboard.push(0x2D00));
}

TEST(KeyboardBiosTest, ReadWaitsIdlingUntilTheSysopTypes)
{
    TestPc machine;
    FakeView view;
    view.keys = {0x1E61};
    machine.pc.attachView(&view);
    EXPECT_EQ(call(machine.pc, 0x16, 0x0000).ax, 0x1E61);
    EXPECT_GE(view.presents, 1);
}

// A view that notes, at each look for keys, whether the machine said the door waits for one.
class KeyWaitView : public FakeView {
public:
    explicit KeyWaitView(const pc::Pc& machine) : pc(machine) {}
    void readKeys(pc::Keyboard& keyboard) override
    {
        sawKeyWait = sawKeyWait || pc.waitsForKey();
        FakeView::readKeys(keyboard);
    }
    const pc::Pc& pc;
    bool sawKeyWait = false;  // since the last step began
};

enum class Step : uint8_t { KeyTyped, KeyCheck, KeyRead, Delay, DosIdle, WindowsRelease, DesqviewPause };

struct KeyWaitCase {
    const char* name;
    std::vector<Step> steps;
    bool lastStepWaits;  // the machine said so during the last step
};

void PrintTo(const KeyWaitCase& c, std::ostream* out) { *out << c.name; }

class KeyWait : public ::testing::TestWithParam<KeyWaitCase> {};

TEST_P(KeyWait, IsTheBiosWaitOrAReleaseRightAfterTheKeyboardWasFoundEmpty)
{
    TestPc machine;
    KeyWaitView view(machine.pc);
    machine.pc.attachView(&view);
    for (Step step : GetParam().steps) {
        view.sawKeyWait = false;
        switch (step) {
        case Step::KeyTyped: machine.pc.keyboard().push(0x1E61); break;
        case Step::KeyCheck: call(machine.pc, 0x16, 0x0100); break;
        case Step::KeyRead:
            view.keys = {0x1E61};  // typed while the BIOS waits
            call(machine.pc, 0x16, 0x0000);
            break;
        case Step::Delay: machine.pc.delay(10); break;
        case Step::DosIdle: call(machine.pc, 0x28, 0); break;
        case Step::WindowsRelease: call(machine.pc, 0x2F, 0x1680); break;
        case Step::DesqviewPause: call(machine.pc, 0x15, 0x1000); break;
        }
    }
    EXPECT_EQ(view.sawKeyWait, GetParam().lastStepWaits);
    EXPECT_FALSE(machine.pc.waitsForKey()) << "only while the wait lasts";
}

INSTANTIATE_TEST_SUITE_P(
    KeyboardBiosTest, KeyWait,
    ::testing::Values(KeyWaitCase{"TheBiosWaitForAKey", {Step::KeyRead}, true},
                      KeyWaitCase{"DosIdleAfterAnEmptyCheck", {Step::KeyCheck, Step::DosIdle}, true},
                      KeyWaitCase{"WindowsReleaseAfterAnEmptyCheck", {Step::KeyCheck, Step::WindowsRelease}, true},
                      KeyWaitCase{"DesqviewPauseAfterAnEmptyCheck", {Step::KeyCheck, Step::DesqviewPause}, true},
                      KeyWaitCase{"AReleaseAlone", {Step::DosIdle}, false},
                      KeyWaitCase{"TheNextReleaseWithoutACheck", {Step::KeyCheck, Step::DosIdle, Step::DosIdle}, false},
                      KeyWaitCase{"AReleaseAfterACheckThatFoundAKey", {Step::KeyTyped, Step::KeyCheck, Step::DosIdle},
                                  false},
                      KeyWaitCase{"AReleaseAfterADelay", {Step::KeyCheck, Step::Delay, Step::DosIdle}, false},
                      KeyWaitCase{"ADelayAfterAnEmptyCheck", {Step::KeyCheck, Step::Delay}, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(KeyboardBiosTest, ScrollLockIsBitFourOfTheShiftFlags)
{
    TestPc machine;
    FakeView view;
    machine.pc.attachView(&view);
    machine.pc.keyboard().toggleScrollLock();
    EXPECT_EQ(machine.pc.peekb(0x40, 0x17), 0x10);
    pc::Registers regs;
    regs.setAh(0x02);  // get shift flags
    machine.pc.intr(0x16, regs);
    EXPECT_EQ(regs.al(), 0x10);
    EXPECT_FALSE(regs.carry);
    machine.pc.serviceAttachments();
    EXPECT_TRUE(view.lastScrollLock);
    machine.pc.pokeb(0x40, 0x17, 0);
    EXPECT_FALSE(machine.pc.keyboard().scrollLock());
}

// What the door does to the speaker between presents: "s440" sounds 440 Hz, "n" silences it,
// "w" sweeps from 10000 Hz down to 1000 Hz in steps of 1 Hz, "p" presents.
struct SpeakerCase {
    const char* name;
    std::vector<std::string> steps;
    std::vector<uint16_t> heard;  // what the view was told, in order
};

class SpeakerTest : public ::testing::TestWithParam<SpeakerCase> {};

TEST_P(SpeakerTest, TheViewHearsTheSpeakerAtPresentTime)
{
    TestPc machine;
    FakeView view;
    machine.pc.attachView(&view);
    for (const std::string& step : GetParam().steps) {
        if (step == "n") machine.pc.noSound();
        else if (step == "p") machine.pc.serviceAttachments();
        else if (step == "w") {
            for (uint16_t hz = 10000; hz >= 1000; --hz) machine.pc.sound(hz);
        } else machine.pc.sound(static_cast<uint16_t>(std::stoi(step.substr(1))));
    }
    EXPECT_EQ(view.tones, GetParam().heard);
}

INSTANTIATE_TEST_SUITE_P(
    Speaker, SpeakerTest,
    ::testing::Values(SpeakerCase{"ToneThenSilence", {"s440", "p", "n", "p"}, {440, 0}},
                      SpeakerCase{"SweepIsOneTone", {"w", "p", "n", "p"}, {1000, 0}},
                      SpeakerCase{"ShortToneStillHeard", {"s440", "n", "p"}, {440, 0}},
                      SpeakerCase{"SilenceBetweenTonesHeard", {"s440", "p", "n", "s880", "p"}, {440, 0, 880}},
                      SpeakerCase{"NothingNewNothingTold", {"s440", "p", "p", "s440", "p"}, {440}},
                      SpeakerCase{"NothingBeforeAPresent", {"s440", "n"}, {}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
