// What the caller gets from a page that paged nobody or that nobody answered, as
// QUENDRIX_UNANSWERED says: nothing (as designed), one line, or a message for the sysop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ChatApp;
struct Door;

enum class PageEnd : uint8_t { NoAnswer, Declined, OutsideHours };

inline constexpr size_t MESSAGE_LINES = 5;
inline constexpr uint16_t MESSAGE_LINE_LENGTH = 74;
inline constexpr uint32_t WORD_READING_MS = 3000;
// In the door directory (the configuration's doorDir).
inline constexpr std::string_view MESSAGE_FILE = "MESSAGES.TXT";

// Outside the hours the caller has been told them already (tellCaller).
void afterUnanswered(Door& door, ChatApp& chat, PageEnd end);
// A line for the caller on a screen of its own, below those said before since the screen was
// cleared (first: clear it).
void tellCaller(Door& door, std::string_view line, bool first = true);
// Leaves what the caller was told up long enough to read it, before the sign-off clears it.
void letCallerRead(Door& door);
// Up to MESSAGE_LINES lines of up to MESSAGE_LINE_LENGTH, edited as the reason is; an empty
// line or the last one ends it.
std::vector<std::string> readMessage(Door& door);
// The record appended to MESSAGE_FILE, in one piece as the page log's entry: the page's date
// and time, the node, the caller's full name, the reason and the lines.
std::string messageRecord(const Door& door, const ChatApp& chat, const std::vector<std::string>& lines);
