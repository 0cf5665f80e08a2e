// The door program's main line, from the BBS starting it to its sign-off.
#pragma once

struct Door;

// Initialises the serial driver, the port layer and the local console, starts the door,
// loads the configuration, taglines and photos, pages the sysop, then chats or signs off.
// Every way out ends the program.
[[noreturn]] void mainLine(Door& door);
// Clears both screens, shows the sign-off banner to the sysop, waits 800 ms and ends with 0.
[[noreturn]] void signOff(Door& door);
