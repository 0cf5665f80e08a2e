// The date and the time of day as DOS reports them (INT 21h 2Ah and 2Ch).
#pragma once

#include "pc/attachments.h"

struct Door;

pc::LocalTime dosDateAndTime(Door& door);
