// The sysop page: the caller's reason, its log entry, and the running light with the speaker.
#pragma once

#include <string>
#include <string_view>

#include "pc/attachments.h"

struct ChatApp;
struct Door;

// The whole page; leaves sysopAnswered true only when the sysop pressed a key.
void pageSysop(Door& door, ChatApp& chat);
// Appends one entry of six lines to the page log, in one write.
void logPage(Door& door, ChatApp& chat);
// Scroll Lock off means the sysop is at the keyboard.
bool sysopAvailable(Door& door);
// The drop file's first and last name.
std::string callerFullName(const Door& door);
// Where the call stands, for a sysop at another terminal (the machine passes it on).
void reportCall(Door& door, const ChatApp& chat, pc::CallState state, std::string_view message = {});
