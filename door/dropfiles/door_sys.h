// DOOR.SYS, the WC30 and DOORSYS drop file.
#pragma once

struct Door;

void readDoorSys(Door& door);
