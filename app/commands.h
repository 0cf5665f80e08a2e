// The slash-commands of the chat panes and what each one does.
#pragma once

#include <string_view>

#include "app/chat.h"

struct Door;

// The command text of a pane's command line (the characters after the slash, without
// blanks); letter case counts and a text that matches nothing does nothing.
void runChatCommand(Door& door, PaneSide side, std::string_view command);

void clearSysopPane(Door& door);
void clearCallerPane(Door& door);
// A random photo in the photo area (rows 1 to 10 from column 45).
void showPhoto(Door& door);
// A random tagline centred on row 23.
void showTagline(Door& door);
// Every photo in turn, each until a key from either side.
void slideShow(Door& door);
// Runs the upload program on a file the sysop names, over the caller's line.
void sendFileToCaller(Door& door);
// Runs the sysop's command interpreter.
void dosShell(Door& door);
