// The door text device: a text-file variable whose characters reach writeText one by one,
// and whose input side reads a line from the local keyboard.
#pragma once

#include <array>
#include <cstdint>

struct Door;

enum class TextFileMode : uint8_t { Closed, Input, Output };

struct DoorTextFile;
// A hook of the text-file record; true is success, as an I/O result of 0.
using TextFileHook = bool (*)(Door& door, DoorTextFile& file);

// The runtime's text-file record, as the device fills it.
struct DoorTextFile {
    static constexpr uint16_t NO_HANDLE = 0xFFFF;

    uint16_t handle = 0;
    TextFileMode mode = TextFileMode::Closed;
    std::array<char, 128> buffer{};
    uint16_t bufferPosition = 0;
    uint16_t bufferEnd = 0;
    TextFileHook openHook = nullptr;
    TextFileHook inOutHook = nullptr;
    TextFileHook flushHook = nullptr;
    TextFileHook closeHook = nullptr;
};

// Ties the variable to the device: no handle, closed, the device's open and close hooks.
void assignDoorTextDevice(Door& door, DoorTextFile& file);
// Opens an assigned variable for Input (the line reader) or Output (the writer).
bool openDoorTextFile(Door& door, DoorTextFile& file, TextFileMode mode);
