// The split-screen chat: the sysop types in the left pane, the caller in the right one. What
// the panes hold lives only in the local screen's cells, read back for wrap and commands.
#pragma once

#include <cstdint>

#include "app/panes.h"

struct ChatApp;
struct Door;

// Both cursors back to their start: the sysop's below the greeting, the caller's at the top.
void homeChatPanes(ChatApp& chat);
// Draws CHAT.ANS, a photo, a tagline and the greeting; both cursors back to their start.
void openChatScreen(Door& door, ChatApp& chat);
// openChatScreen for a sysop or caller who has already pressed a key (to answer the page, or
// to come back from the upload): the screen file's display would take the waiting keys, so
// they are read first and typed into their panes once the screen is drawn, as the chat loop
// would.
void openChatScreenKeepingKeys(Door& door, ChatApp& chat);
// Handles keys from both sides until a key 255; then ends the program with exit code 0.
[[noreturn]] void chatLoop(Door& door, ChatApp& chat);
// The chat holds the time limit while it runs (from the page's answer to the door's end):
// the status row counts on, and at the chat's end a time that is used up ends the door
// through the time limit's own end, before the end the chat chose.
void beginChat(Door& door);
void endChat(Door& door);
// One key typed into a pane: text, Tab, Enter (and with it a command line), Backspace.
void handlePaneKey(Door& door, ChatApp& chat, PaneSide side, uint8_t key);
