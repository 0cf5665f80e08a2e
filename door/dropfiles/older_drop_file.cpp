// The drop files' dates, as DOS find first and next report them.
#include "door/dropfiles/older_drop_file.h"

#include <cstdint>
#include <optional>
#include <string>

#include "door/io/error_report.h"
#include "door/door.h"
#include "door/io/text_rules.h"
#include "door/io/time_of_day.h"

namespace {

// Every format's file name; DORINFO's carries the node.
constexpr std::string_view DROP_FILE_PATTERNS[] = {"DOOR.SYS",    "DOOR32.SYS",   "DORINFO*.DEF", "CHAIN.TXT",
                                                   "PCBOARD.SYS", "CALLINFO.BBS", "SFDOORS.DAT",  "JUMPER.DAT",
                                                   "TRIBBS.SYS",  "INFO.BBS"};

// Seconds since 1980-01-01 of a date and time of day (days counted as the civil calendar does).
int64_t secondsSince1980(int year, int month, int day, int hour, int minute, int second)
{
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = y / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const int64_t days = int64_t{era} * 146097 + dayOfEra - 723180;  // 723180: 1980-01-01
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

int64_t writtenAt(const pc::FindData& found)
{
    return secondsSince1980(1980 + (found.date >> 9), (found.date >> 5) & 0x0F, found.date & 0x1F, found.time >> 11,
                            (found.time >> 5) & 0x3F, (found.time & 0x1F) * 2);
}

std::string ageText(int64_t seconds)
{
    if (seconds < 0) seconds = 0;
    if (seconds < 60) return decimalText(static_cast<int32_t>(seconds)) + " s";
    if (seconds < 3600) {
        return decimalText(static_cast<int32_t>(seconds / 60)) + " min " + decimalText(static_cast<int32_t>(seconds % 60)) +
               " s";
    }
    return decimalText(static_cast<int32_t>(seconds / 3600)) + " h " +
           decimalText(static_cast<int32_t>(seconds % 3600 / 60)) + " min";
}

bool sameName(std::string_view a, std::string_view b) { return upperCase(a) == upperCase(b); }

}  // namespace

void sayIfOlderThanAnother(Door& door, std::string_view fileName)
{
    const std::string directory = door.bbs.dropFilePath.str();
    std::optional<pc::FindData> read;
    std::optional<pc::FindData> newest;
    for (std::string_view pattern : DROP_FILE_PATTERNS) {
        pc::FindData found;
        for (uint16_t error = door.pc.dosFindFirst(directory + std::string(pattern), 0, found);
             error == pc::dos_error::NONE; error = door.pc.dosFindNext(found)) {
            if (sameName(found.name, fileName)) {
                read = found;
            } else if (!newest || writtenAt(found) > writtenAt(*newest)) {
                newest = found;
            }
        }
    }
    // DOS keeps a file's time to two seconds: files of the same call are no older than that.
    if (!read || !newest || writtenAt(*newest) <= writtenAt(*read)) return;
    const pc::LocalTime now = dosDateAndTime(door);
    const int64_t nowSeconds = secondsSince1980(now.year, now.month, now.day, now.hour, now.minute, now.second);
    writeErrorLine(door, read->name + " (written " + ageText(nowSeconds - writtenAt(*read)) + " ago) is older than " +
                             newest->name + " (written " + ageText(nowSeconds - writtenAt(*newest)) +
                             " ago) in " + (directory.empty() ? std::string("the door's directory") : directory) +
                             ": it may be from an earlier call");
}
