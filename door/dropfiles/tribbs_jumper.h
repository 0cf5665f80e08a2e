// JUMPER.DAT, the 2AM drop file, and TRIBBS.SYS, the TriBBS drop file that also gives the
// node and the locked port speed.
#pragma once

struct Door;

void readJumperDat(Door& door);
void readTribbsSys(Door& door);
