// DORINFOx.DEF, the QUICK and RBBS drop file, one per node.
#pragma once

struct Door;

void readDorinfo(Door& door);
