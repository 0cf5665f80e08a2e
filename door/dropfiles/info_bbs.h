// INFO.BBS, the Phoenix drop file.
#pragma once

struct Door;

void readInfoBbs(Door& door);
