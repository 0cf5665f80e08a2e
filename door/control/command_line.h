// The door's command-line options: drop-file path, port, speed, node, local mode and the
// switches for the local screen, RIP and the network.
#pragma once

struct Door;

// Reads the program's arguments; never complains and never ends the door.
void parseCommandLine(Door& door);
