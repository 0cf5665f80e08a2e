// A door on a test PC, with ways to look at the screen it draws on.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "door/door.h"
#include "tests/support/test_pc.h"

class ConsoleFixture : public ::testing::Test {
protected:
    pc::VideoState& video() { return machine.pc.video(); }
    // The characters of an absolute row, columns from..to (1-based, inclusive).
    std::string rowText(int row, int from = 1, int to = 80)
    {
        std::string text;
        for (int column = from; column <= to; ++column) text.push_back(static_cast<char>(video().character(column - 1, row - 1)));
        return text;
    }
    uint8_t attributeAt(int column, int row) { return video().attribute(column - 1, row - 1); }
    // Every cell of the screen the same, so a write anywhere shows.
    void fillScreen(uint8_t ch, uint8_t attribute)
    {
        for (int row = 0; row < pc::VideoState::ROWS; ++row) {
            for (int column = 0; column < pc::VideoState::COLUMNS; ++column) video().setCell(column, row, ch, attribute);
        }
    }

    TestPc machine;
    Door door{machine.pc};
};
