// ANSI file display. The file is read in blocks through DOS and handed out a byte at a
// time; the first Ctrl-Z ends it as the end of a text file.
#include "door/io/display_file.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "door/door.h"
#include "door/io/colour.h"
#include "door/io/key_input.h"
#include "door/io/output.h"
#include "door/serial/port.h"

namespace {

// Indexed by display level.
constexpr std::array<std::string_view, 6> DISPLAY_EXTENSIONS{"", "", ".ASC", ".ANS", ".MUS", ".ANS"};

constexpr uint8_t KEY_CTRL_C = 3;
constexpr uint8_t KEY_CTRL_K = 11;
constexpr uint8_t KEY_CTRL_S = 19;
constexpr uint8_t END_OF_TEXT = 26;  // Ctrl-Z

// A file open for reading, closed on every way out (a carrier loss in readKey included).
class ScreenFile {
public:
    ScreenFile(pc::Pc& machine, std::string_view path) : pc_(machine)
    {
        open_ = pc_.dosOpen(path, pc::FileMode::Read, handle_) == pc::dos_error::NONE;
    }
    ~ScreenFile() { close(); }
    ScreenFile(const ScreenFile&) = delete;
    ScreenFile& operator=(const ScreenFile&) = delete;

    bool isOpen() const { return open_; }
    void close()
    {
        if (open_) pc_.dosClose(handle_);
        open_ = false;
    }
    // The next byte of the text; false at its end.
    bool next(uint8_t& byte)
    {
        if (position_ == count_) {
            position_ = 0;
            count_ = 0;
            if (!open_ || pc_.dosRead(handle_, block_, count_) != pc::dos_error::NONE) count_ = 0;
            if (count_ == 0) return false;
        }
        byte = block_[position_++];
        return byte != END_OF_TEXT;
    }

private:
    pc::Pc& pc_;
    uint16_t handle_ = 0;
    bool open_ = false;
    std::array<uint8_t, 128> block_{};
    size_t position_ = 0;
    size_t count_ = 0;
};

bool canOpen(Door& door, const std::string& path) { return ScreenFile(door.pc, path).isOpen(); }

std::string chooseFile(Door& door, std::string_view name)
{
    std::string bare(name);
    if (bare.find('.') != std::string::npos) return bare;
    // A level beyond the table tries the table's highest entry first.
    int level = std::min<int>(door.caller.displayLevel, DISPLAY_EXTENSIONS.size() - 1);
    for (int i = level; i >= 0; --i) {
        std::string candidate = bare + std::string(DISPLAY_EXTENSIONS[i]);
        if (canOpen(door, candidate)) return candidate;
    }
    return "ERROR";
}

}  // namespace

AnsiLocalScope::AnsiLocalScope(Door& door, bool on) : door_(door), saved_(door.screen.ansiLocal)
{
    door.screen.ansiLocal = on;
}

AnsiLocalScope::~AnsiLocalScope() { door_.screen.ansiLocal = saved_; }

void displayFile(Door& door, std::string_view name)
{
    {
        AnsiLocalScope ansiLocal(door, true);
        ScreenFile file(door.pc, chooseFile(door, name));
        if (!file.isOpen()) {
            writeLine(door, "File " + std::string(name) + " missing - please inform sysop");
            return;
        }
        uint8_t key = ' ';
        uint8_t byte = 0;
        while (file.next(byte)) {
            // A key the hot keys consumed never holds the display up.
            if (keyWaiting(door)) key = readWaitingKey(door);
            if (key == KEY_CTRL_S) key = readKey(door);
            if (key == KEY_CTRL_K || key == KEY_CTRL_C) {
                file.close();
                portPurgeOutput(door);
                writeLine(door, "");
                return;
            }
            writeChar(door, byte);
        }
    }
    setForeground(door, door.screen.defaultForeground);
}
