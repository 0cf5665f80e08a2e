// The sysop page: the caller's reason, its log entry, and the running light with the speaker.
#pragma once

struct ChatApp;
struct Door;

// The whole page; leaves sysopAnswered true only when the sysop pressed a key.
void pageSysop(Door& door, ChatApp& chat);
// Appends one entry of six lines to the page log, in one write.
void logPage(Door& door, const ChatApp& chat);
// Scroll Lock off means the sysop is at the keyboard.
bool sysopAvailable(Door& door);
