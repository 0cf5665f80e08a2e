// QUENDRIX.CFG holds its values at fixed lines; the lines between them are labels, never read
// as values. Taglines and photos are read once at start-up.
#include "app/config.h"

#include <string>

#include "app/app_file.h"
#include "door/door.h"
#include "door/control/startup_text.h"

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

void readConfig(Door& door)
{
    AppFile file(door, CONFIG_FILE_NAME, pc::FileMode::Read);
    door.state.doorDir = readValue(file, 5);
    door.state.photoDir = readValue(file, 3);
    door.state.taglinePath = readValue(file, 3);
    door.state.uploadProgram = readValue(file, 3);
    door.state.pageLogPath = readValue(file, 3);
    readValue(file, 3);  // a yes/no switch that nothing uses
    door.state.callerMayQuit = isYes(readValue(file, 3));
    readValue(file, 3);  // a text that nothing uses
    door.state.minReasonLength = static_cast<int16_t>(parseNumber(readValue(file, 3), NumberForms::DecimalOnly));
    door.state.chatGreeting = readValue(file, 3);
    readValue(file, 3);  // a text that nothing uses
    door.state.shellNotice = readValue(file, 3);
}

void loadTaglines(Door& door)
{
    AppFile file(door, door.state.taglinePath, pc::FileMode::Read);
    door.state.taglineCount = 0;
    // The end is tested after each read, so an empty file still gives one empty tagline.
    // Lines past the last slot are left unread.
    std::string line;
    do {
        bool more = file.readLine(line, TAGLINE_LENGTH);
        if (!more && door.state.taglineCount > 0) break;
        if (!more) line.clear();
        door.state.taglines[door.state.taglineCount] = line;
        ++door.state.taglineCount;
        if (!more) break;
    } while (door.state.taglineCount < TAGLINE_CAPACITY);
}

void scanPhotos(Door& door)
{
    door.state.photoCount = 0;
    pc::FindData found;
    std::string pattern = door.state.photoDir.str() + "*.ANS";
    uint16_t error = door.pc.dosFindFirst(pattern, pc::file_attribute::ARCHIVE, found);
    while (error == pc::dos_error::NONE && door.state.photoCount < PHOTO_CAPACITY) {
        door.state.photoNames[door.state.photoCount] = found.name;
        ++door.state.photoCount;
        error = door.pc.dosFindNext(found);
    }
}
