// CHAIN.TXT, the WWIV drop file, which also names the BBS and its sysop.
#pragma once

struct Door;

void readChainTxt(Door& door);
