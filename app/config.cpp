// QUENDRIX.CFG holds its values at fixed lines; the lines between them are labels, never read
// as values. Taglines and photos are read once at start-up.
#include "app/config.h"

#include <string>

#include "app/app_file.h"
#include "app/chat_state.h"
#include "door/door.h"
#include "door/io/text_rules.h"

namespace {

constexpr size_t CONFIG_VALUE_LENGTH = 255;
constexpr size_t TAGLINE_LENGTH = 80;

// The last line of a group: the lines before it are labels. Past the end a value is empty.
std::string readValue(AppFile& file, int groupLines)
{
    std::string line;
    for (int i = 0; i < groupLines; ++i) {
        if (!file.readLine(line, CONFIG_VALUE_LENGTH)) line.clear();
    }
    return line;
}

bool isYes(std::string_view value) { return value == "YES"; }

}  // namespace

void readConfig(Door& door, ChatApp& chat)
{
    AppFile file(door, CONFIG_FILE_NAME, pc::FileMode::Read);
    chat.doorDir = readValue(file, 5);
    chat.photoDir = readValue(file, 3);
    chat.taglinePath = readValue(file, 3);
    chat.uploadProgram = readValue(file, 3);
    chat.pageLogPath = readValue(file, 3);
    readValue(file, 3);  // a yes/no switch that nothing uses
    chat.callerMayQuit = isYes(readValue(file, 3));
    readValue(file, 3);  // a text that nothing uses
    chat.minReasonLength = static_cast<int16_t>(parseNumber(readValue(file, 3), NumberForms::DecimalOnly));
    chat.chatGreeting = readValue(file, 3);
    readValue(file, 3);  // a text that nothing uses
    chat.shellNotice = readValue(file, 3);
}

void loadTaglines(Door& door, ChatApp& chat)
{
    AppFile file(door, chat.taglinePath, pc::FileMode::Read);
    chat.taglineCount = 0;
    // The end is tested after each read, so an empty file still gives one empty tagline.
    // Lines past the last slot are left unread.
    std::string line;
    do {
        bool more = file.readLine(line, TAGLINE_LENGTH);
        if (!more && chat.taglineCount > 0) break;
        if (!more) line.clear();
        chat.taglines[chat.taglineCount] = line;
        ++chat.taglineCount;
        if (!more) break;
    } while (chat.taglineCount < TAGLINE_CAPACITY);
}

void scanPhotos(Door& door, ChatApp& chat)
{
    chat.photoCount = 0;
    pc::FindData found;
    std::string pattern = chat.photoDir.str() + "*.ANS";
    uint16_t error = door.pc.dosFindFirst(pattern, pc::file_attribute::ARCHIVE, found);
    while (error == pc::dos_error::NONE && chat.photoCount < PHOTO_CAPACITY) {
        chat.photoNames[chat.photoCount] = found.name;
        ++chat.photoCount;
        error = door.pc.dosFindNext(found);
    }
}
