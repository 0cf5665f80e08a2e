// A fresh door on a test PC, before any start-up: no port opened, a scripted caller waiting
// on COM1 and COM2. Helpers write the door's files, run what may end the program, and read
// the local screen.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "door/door.h"
#include "door/dropfiles/drop_file.h"
#include "tests/support/scripted_line.h"
#include "tests/support/screen_row.h"
#include "tests/support/test_pc.h"

// The sysop's view, recording the first screen row at every tone that starts, so a test can
// tell where the bells rang.
class BellView : public pc::View {
public:
    const pc::VideoState* video = nullptr;
    std::vector<std::string> firstRowAtBells;

    void present(const pc::VideoState&, bool) override {}
    void readKeys(pc::Keyboard&) override {}
    pc::WaitHandle waitHandle() const override { return {}; }
    void tone(uint16_t hz) override
    {
        if (hz == 0) return;
        firstRowAtBells.push_back(screenRowText(*video, 1));
    }
    void stepAside() override {}
    void comeBack() override {}
    void restore() override {}
};

class StartupFixture : public ::testing::Test {
protected:
    StartupFixture()
    {
        machine.pc.attachLine(1, &com1);
        machine.pc.attachLine(2, &com2);
        view.video = &machine.pc.video();
        machine.pc.attachView(&view);
    }

    // Every record that start-up fills back to its defaults, for the next case of a table.
    static void resetDoorRecords(Door& door)
    {
        door.caller = {};
        door.bbs = {};
        door.port = {};
        door.status = {};
        door.screen = {};
        door.keys = {};
        door.environment = {};
    }

    // Text lines ending in CR LF, as the BBS writes them.
    static std::string textLines(std::initializer_list<std::string_view> lines)
    {
        std::string text;
        for (std::string_view line : lines) text.append(line).append("\r\n");
        return text;
    }

    // count text lines, blank but for the given ones (numbered from 1).
    static std::string numberedLines(const std::map<int, std::string>& given, int count)
    {
        std::string text;
        for (int number = 1; number <= count; ++number) {
            auto found = given.find(number);
            text += (found == given.end() ? std::string() : found->second) + "\r\n";
        }
        return text;
    }

    // The local screen, rows joined by "\n", each without its trailing blanks.
    std::string screenText() const
    {
        std::string text;
        for (int row = 1; row <= pc::VideoState::ROWS; ++row) text += screenRowText(machine.pc.video(), row) + "\n";
        return text;
    }

    std::string firstRow() const
    {
        std::string text = screenText();
        return text.substr(0, text.find('\n'));
    }
    bool shown(std::string_view text) const { return screenText().find(text) != std::string::npos; }

    // Keys typed at the local keyboard.
    void typeLocally(std::string_view keys)
    {
        for (char key : keys) machine.pc.keyboard().push(static_cast<uint8_t>(key));
    }

    // The drop-file reading for the BBS type; the exit code, or -1 when it returned.
    int readDropFileAs(uint8_t bbsType);

    template <class Body>
    int endCode(Body&& body)
    {
        return ::endCode(machine.pc, body);
    }

    ScriptedLine com1;  // these outlive the machine they are attached to
    ScriptedLine com2;
    BellView view;
    TestPc machine;
    Door door{machine.pc};
};

inline int StartupFixture::readDropFileAs(uint8_t bbsType)
{
    door.bbs.bbsType = bbsType;
    return endCode([&] { readDropFile(door); });
}
