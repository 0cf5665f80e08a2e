// The local ANSI interpreter: draws text for the local screen and turns the escape
// sequences it knows into console operations. Byte-driven, so a sequence may arrive split
// over any number of calls; its state is Door::ansi.
#pragma once

#include <cstdint>
#include <string_view>

#include "door/door.h"

void ansiLocalChar(Door& door, uint8_t c);
void ansiLocalText(Door& door, std::string_view s);
// Forgets a sequence in progress and switches bold and blink off.
void ansiLocalReset(Door& door);
