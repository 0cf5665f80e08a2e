// The slash-commands of the chat panes and what each one does.
#pragma once

#include <string_view>
#include <vector>

#include "app/panes.h"

struct ChatApp;
struct Door;

// The command text of a pane's command line (the characters after the slash, without
// blanks); letter case counts and a text that matches nothing does nothing.
void runChatCommand(Door& door, ChatApp& chat, PaneSide side, std::string_view command);
// Every command's text as the table holds it (as a command line reads: no blanks), for the
// help that lists them.
std::vector<std::string_view> chatCommandTexts();

void clearSysopPane(Door& door, ChatApp& chat);
void clearCallerPane(Door& door, ChatApp& chat);
// A random photo in the photo area (rows 1 to 10 from column 45).
void showPhoto(Door& door, ChatApp& chat);
// A random tagline centred on row 23.
void showTagline(Door& door, ChatApp& chat);
// Every photo in turn, each until a key from either side.
void slideShow(Door& door, ChatApp& chat);
// Runs the upload program on a file the sysop names, over the caller's line.
void sendFileToCaller(Door& door, ChatApp& chat);
// Runs the sysop's command interpreter.
void dosShell(Door& door, ChatApp& chat);
