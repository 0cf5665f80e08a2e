// Random bytes through the local ANSI interpreter: the cursor never leaves the screen or the
// window, and nothing outside the window is ever written.
#include <random>
#include <string>

#include "door/console/ansi_local.h"
#include "door/console/local_console.h"
#include "tests/door/console/console_fixture.h"

namespace {

using AnsiLocalRandom = ConsoleFixture;

// Half the bytes come from what sequences are made of, so sequences of every kind occur.
std::string randomChunk(std::mt19937& random, size_t length)
{
    static constexpr std::string_view SEQUENCE_BYTES = "\x1b\x1b\x1b[[[0123456789;;ABCDHJKfkmsu\r\n\t\x0e\b";
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<size_t> pick(0, SEQUENCE_BYTES.size() - 1);
    std::string chunk;
    for (size_t i = 0; i < length; ++i) {
        chunk.push_back(byte(random) < 128 ? SEQUENCE_BYTES[pick(random)] : static_cast<char>(byte(random)));
    }
    return chunk;
}

struct Window {
    int left, top, right, bottom;
};

TEST_F(AnsiLocalRandom, CursorAndWritesStayInsideTheWindow)
{
    constexpr uint8_t OUTSIDE = 0xB1;
    const Window windows[] = {{1, 1, 80, 25}, {1, 1, 80, 24}, {7, 3, 61, 19}, {78, 20, 80, 25}};
    std::mt19937 random(20240611);
    ansiLocalReset(door);
    for (const Window& w : windows) {
        fillScreen(OUTSIDE, OUTSIDE);  // a shade glyph in blinking cyan on grey
        consoleWindow(door, w.left, w.top, w.right, w.bottom);
        const pc::VideoState before = video();
        for (int chunk = 0; chunk < 200; ++chunk) {
            // Checked after every byte, reported once per chunk.
            int strays = 0;
            for (char byte : randomChunk(random, 4000)) {
                ansiLocalChar(door, static_cast<uint8_t>(byte));
                int column = video().cursorColumn + 1;
                int row = video().cursorRow + 1;
                if (column < w.left || column > w.right || row < w.top || row > w.bottom) ++strays;
            }
            ASSERT_EQ(strays, 0) << "chunk " << chunk;
            ASSERT_EQ(consoleWhereX(door), video().cursorColumn + 2 - w.left);
            ASSERT_EQ(consoleWhereY(door), video().cursorRow + 2 - w.top);
            // The BIOS state that sits beside the cells.
            ASSERT_EQ(video().mode, before.mode);
            ASSERT_EQ(video().cursorStart, before.cursorStart);
            ASSERT_EQ(video().cursorEnd, before.cursorEnd);
        }
        for (int row = 1; row <= 25; ++row) {
            for (int column = 1; column <= 80; ++column) {
                bool inside = column >= w.left && column <= w.right && row >= w.top && row <= w.bottom;
                if (inside) continue;
                ASSERT_EQ(video().character(column - 1, row - 1), OUTSIDE) << column << "," << row;
                ASSERT_EQ(video().attribute(column - 1, row - 1), OUTSIDE) << column << "," << row;
            }
        }
    }
}

}  // namespace
