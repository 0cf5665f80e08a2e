// A row of a screen as a test compares it: its characters, trailing blanks (spaces, and the
// NULs of cells nothing was written to) trimmed.
#pragma once

#include <string>

#include "pc/video.h"

// row is 1-based; columns counts from the left edge.
inline std::string screenRowText(const pc::VideoState& video, int row, int columns = pc::VideoState::COLUMNS)
{
    std::string text;
    for (int column = 0; column < columns; ++column) text.push_back(static_cast<char>(video.character(column, row - 1)));
    return text.substr(0, text.find_last_not_of(std::string(" \0", 2)) + 1);
}
