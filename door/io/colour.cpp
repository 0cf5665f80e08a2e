// Colour control. A foreground falls in one of four groups (plain, bold, blink, bold and
// blink); going to a group that lacks an attribute the old one had needs the reset "0;",
// which also drops the background, so the background follows such a reset.
#include "door/io/colour.h"

#include <array>
#include <string>
#include <string_view>

#include "door/console/local_console.h"
#include "door/door.h"
#include "door/io/output.h"

namespace {

// PC colour order to ANSI colour order, as SGR numbers.
constexpr std::array<uint16_t, 8> FOREGROUND_SGR{30, 34, 32, 36, 31, 35, 33, 37};
constexpr std::array<uint16_t, 8> BACKGROUND_SGR{40, 44, 42, 46, 41, 45, 43, 47};

// SGR_PREFIX[new group][current group]; groups 0..7, 8..15, 16..23, 24..31.
constexpr std::array<std::array<std::string_view, 4>, 4> SGR_PREFIX{{
    {"", "0;", "0;", "0;"},
    {"1;", "", "0;1;", "0;1;"},
    {"5;", "0;5;", "", "0;5;"},
    {"1;5;", "5;", "1;", ""},
}};

constexpr uint8_t MAX_FOREGROUND = 31;
constexpr uint8_t MAX_BACKGROUND = 7;

std::string_view sgrPrefix(uint8_t colour, uint8_t current)
{
    return SGR_PREFIX[(colour >> 3) & 3][(current >> 3) & 3];
}

bool isReset(std::string_view prefix) { return prefix.starts_with("0;"); }

std::string foregroundNumber(uint8_t colour) { return std::to_string(FOREGROUND_SGR[colour & 7]); }
std::string backgroundNumber(uint8_t colour) { return std::to_string(BACKGROUND_SGR[colour & 7]); }

void sendSgr(Door& door, std::string_view parameters)
{
    sendRemote(door, "\x1b[" + std::string(parameters) + "m");
}

}  // namespace

void setLocalForeground(Door& door, uint8_t colour)
{
    if (door.screen.localColour) {
        consoleTextColor(door, colour);
    }
    door.screen.localForeground = colour;
}

void setLocalBackground(Door& door, uint8_t colour)
{
    if (door.screen.localColour) consoleTextBackground(door, colour);
    door.screen.localBackground = colour;
}

void setForeground(Door& door, uint8_t colour)
{
    if (colour > MAX_FOREGROUND || colour == door.screen.currentForeground) return;
    if (!door.screen.localScreenOff) setLocalForeground(door, colour);
    if (!door.port.localOnly) {
        if (colour == 7 && door.screen.currentBackground == 0) {
            sendSgr(door, "0");
        } else {
            std::string_view prefix = sgrPrefix(colour, door.screen.currentForeground);
            std::string text = std::string(prefix) + foregroundNumber(colour);
            uint8_t background = door.screen.currentBackground;
            if (isReset(prefix) && background != 0) text += ";" + backgroundNumber(background);
            sendSgr(door, text);
        }
    }
    door.screen.currentForeground = colour;
}

void setBackground(Door& door, uint8_t colour)
{
    if (colour > MAX_BACKGROUND || colour == door.screen.currentBackground) return;
    if (!door.screen.localScreenOff) setLocalBackground(door, colour);
    door.screen.currentBackground = colour;
    if (door.port.localOnly) return;
    sendSgr(door, door.screen.currentForeground == 7 && colour == 0 ? "0" : backgroundNumber(colour));
}

void setColor(Door& door, uint8_t foreground, uint8_t background)
{
    if (foreground > MAX_FOREGROUND || background > MAX_BACKGROUND) return;
    bool foregroundChanges = foreground != door.screen.currentForeground;
    bool backgroundChanges = background != door.screen.currentBackground;
    if (!foregroundChanges && !backgroundChanges) return;
    if (!foregroundChanges) return setBackground(door, background);
    if (!backgroundChanges) return setForeground(door, foreground);

    if (!door.screen.localScreenOff) {
        setLocalForeground(door, foreground);
        setLocalBackground(door, background);
    }
    if (!door.port.localOnly) {
        if (foreground == 7 && background == 0) {
            sendSgr(door, "0");
        } else {
            std::string_view prefix = sgrPrefix(foreground, door.screen.currentForeground);
            std::string text = std::string(prefix) + foregroundNumber(foreground);
            // After a reset a black background is already in force.
            if (!(isReset(prefix) && background == 0)) text += ";" + backgroundNumber(background);
            sendSgr(door, text);
        }
    }
    door.screen.currentForeground = foreground;
    door.screen.currentBackground = background;
}
