// The BBS, its sysop and the node, as the control file and the command line set them.
#pragma once

#include <cstdint>

#include "door/bounded_text.h"

struct BbsState {
    uint8_t bbsType = 1;
    BoundedText<71> bbsName{"The Brindlecove BBS"};
    BoundedText<31> sysopFirstName{"TAVEN"};
    BoundedText<31> sysopLastName{"QUISTA"};
    BoundedText<255> pauseCode{"@PAUSE@"};
    uint16_t maxTime = 999;
    bool colour1 = false;
    uint8_t nodeNumber = 1;
    BoundedText<255> dropFilePath;
    bool localSwitch = false;
    BoundedText<2> controlSuffix;
};
