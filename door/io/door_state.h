// The one record of door-wide state. Each field starts at its default; the module named in
// the comment beside a group sets it again when it initialises, in the order of start-up.
#pragma once

#include <array>
#include <cstdint>

#include "door/io/bounded_text.h"

inline constexpr int TAGLINE_CAPACITY = 100;
inline constexpr int PHOTO_CAPACITY = 100;

struct DoorState {
    // Caller (drop files, local logon, start-up).
    BoundedText<30> callerFirstName;
    BoundedText<30> callerLastName;
    uint16_t securityLevel = 0;
    int16_t timeLimit = 0;
    int32_t dropFileBaud = 0;  // 0 = local
    uint8_t displayLevel = 0;  // 1 plain, 2 .ASC, 3 ANSI, 4 .MUS, 5 RIP
    bool inputField = false;

    // BBS, sysop and node (control file, command line).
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

    // Serial port and line (start-up, control file, port layer).
    bool localOnly = false;
    uint8_t comPort = 0;
    bool useFossil = false;
    bool fossilPreopened = false;
    int32_t lockedBaud = 0;
    std::array<uint16_t, 4> portBase{0x3F8, 0x2F8, 0x3E8, 0x2E8};
    std::array<uint8_t, 4> portIrq{4, 3, 4, 3};
    bool portIsOpen = false;
    uint8_t portDriver = 1;  // DRIVER_FOSSIL 0, DRIVER_INTERNAL 1
    bool portOpenedOk = false;
    uint8_t portNumber = 1;
    uint16_t fossilPort = 0;
    uint16_t rxBufferSize = 2048;
    uint16_t txBufferSize = 2048;
    std::array<uint16_t, 4> uartBase{};
    std::array<uint8_t, 4> uartIrq{};

    // Time (start-up, status line, key wait).
    uint16_t startHour = 0;
    uint16_t startMinute = 0;
    uint16_t startSecond = 0;
    int16_t timeAdjust = 0;
    int16_t idlePasses = 0;

    // Status line and local screen.
    BoundedText<60> doorTitle{"Another Zorbel 7.0 Door Game"};
    bool statusLineOn = true;
    uint8_t statusForeground = 7;
    uint8_t statusBackground = 1;
    bool helpLineShown = false;
    bool statusRedraw = true;
    uint8_t screenRows = 25;
    uint16_t savedVideoMode = 0;
    bool localScreenOff = false;
    bool localColour = true;
    bool ansiLocal = false;
    uint8_t currentForeground = 7;  // 0..31
    uint8_t currentBackground = 0;  // 0..7
    uint8_t defaultForeground = 7;
    uint8_t defaultBackground = 0;
    uint16_t localForeground = 0;
    uint16_t localBackground = 0;

    // Keyboard and input. The door text device, doorTextFile, lives beside this record.
    BoundedText<255> typeAhead;
    bool lastKeyRemote = false;
    bool sysopChatActive = false;
    uint8_t deviceLastKey = 0;

    // Environment (multitasker detection, command line).
    uint8_t multitasker = 0;
    bool networkPresent = false;
    bool forceRip = false;

    // Chat application (configuration, page, chat).
    BoundedText<255> doorDir;
    BoundedText<255> photoDir;
    BoundedText<255> taglinePath;
    BoundedText<255> uploadProgram;
    BoundedText<255> pageLogPath;
    bool callerMayQuit = false;
    int16_t minReasonLength = 0;
    BoundedText<255> chatGreeting;
    BoundedText<255> shellNotice;
    std::array<BoundedText<80>, TAGLINE_CAPACITY> taglines{};
    uint16_t taglineCount = 0;
    // A photo's name is kept whole even when it does not fit 12 characters of 8.3: a cut
    // name would name a file that does not exist.
    std::array<BoundedText<255>, PHOTO_CAPACITY> photoNames{};
    uint16_t photoCount = 0;
    BoundedText<255> pageReason;
    uint16_t pageHour = 0;
    uint16_t pageMinute = 0;
    uint16_t pageSecond = 0;
    uint16_t pageHundredths = 0;
    uint16_t pageYear = 0;
    uint16_t pageMonth = 0;
    uint16_t pageDay = 0;
    bool sysopAnswered = false;
    uint8_t chatKey = 0;
    uint8_t sysopCol = 3;
    uint8_t sysopRow = 13;
    uint8_t callerCol = 42;
    uint8_t callerRow = 12;
    BoundedText<80> chatCommand;
};
