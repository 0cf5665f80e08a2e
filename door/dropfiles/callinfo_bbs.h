// CALLINFO.BBS, the CALLINFO drop file.
#pragma once

struct Door;

void readCallinfoBbs(Door& door);
