// Colour in PC text-colour numbers: the local console's attribute, and for the caller the
// shortest SGR sequence from the colour both sides show now.
#pragma once

#include <cstdint>

struct Door;

// Foreground 0..31 (16..31 blink), background 0..7. Local console only, and only when
// localColour is set; the number is recorded either way.
void setLocalForeground(Door& door, uint8_t colour);
void setLocalBackground(Door& door, uint8_t colour);
// Both sides; a colour out of range or already in force changes nothing.
void setForeground(Door& door, uint8_t colour);
void setBackground(Door& door, uint8_t colour);
void setColor(Door& door, uint8_t foreground, uint8_t background);
