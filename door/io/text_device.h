// The door text device: a text-file variable whose characters reach writeText one by one.
#pragma once

#include <array>
#include <cstdint>

struct Door;

enum class TextFileMode : uint8_t { Closed, Input, Output };

// The runtime's text-file record, as the device fills it.
struct DoorTextFile {
    TextFileMode mode = TextFileMode::Closed;
    std::array<char, 128> buffer{};
    uint16_t bufferPosition = 0;
    uint16_t bufferEnd = 0;
};
