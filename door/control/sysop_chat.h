// The sysop's own line chat (F2): rows 19 to 24 on both sides, the sysop's keys in light
// cyan and the caller's in yellow, word wrap before column 76; ESC ends it.
#pragma once

struct Door;

void sysopChat(Door& door);
// gotoXY and clearToEol for each row from firstRow to lastRow.
void clearRows(Door& door, int column, int firstRow, int lastRow);
// Goes to the next chat line, clearing the half of the area it enters; carry writes a line
// end first (a wrap rather than Enter).
void chatLineBreak(Door& door, bool carry);
