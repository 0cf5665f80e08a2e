// The chat's two panes on the local screen: the sysop types in the left one, the caller in
// the right one.
#pragma once

#include <cstdint>

enum class PaneSide : uint8_t { Sysop, Caller };

inline constexpr int PANE_TOP_ROW = 12;
inline constexpr int PANE_BOTTOM_ROW = 21;
inline constexpr int SYSOP_PANE_LEFT = 3;
inline constexpr int SYSOP_PANE_RIGHT = 38;
inline constexpr int CALLER_PANE_LEFT = 42;
inline constexpr int CALLER_PANE_RIGHT = 78;
