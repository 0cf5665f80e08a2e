// SFDOORS.DAT, the Spitfire drop file.
#pragma once

struct Door;

void readSfdoorsDat(Door& door);
