// PCBOARD.SYS, the PCBoard drop file of fixed fields in one 128-byte record: the PCB12
// layout with its MBF time values, and the PCB14/PCB15 layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct Door;

inline constexpr size_t PCBOARD_RECORD_SIZE = 128;

void readPcboardSys12(Door& door);
// PCB14 and PCB15; only PCB15 (bbsType 6) honours the RIP flag.
void readPcboardSys14(Door& door);
// A Microsoft Binary Format single, its fractional part dropped (toward zero).
int32_t mbfSingleValue(std::span<const uint8_t, 4> bytes);
