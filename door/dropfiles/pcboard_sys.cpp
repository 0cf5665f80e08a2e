// PCBOARD.SYS in its two layouts. Both are read as one 128-byte record; a shorter file is
// refused rather than read past its end.
#include "door/dropfiles/pcboard_sys.h"

#include <array>
#include <limits>
#include <string>
#include <string_view>

#include "door/io/error_report.h"
#include "door/door.h"
#include "door/dropfiles/drop_file.h"
#include "door/dropfiles/older_drop_file.h"
#include "door/io/text_rules.h"

namespace {

using Record = std::array<uint8_t, PCBOARD_RECORD_SIZE>;

constexpr uint8_t BBS_TYPE_PCB15 = 6;
constexpr uint8_t RIP_FLAG = 0x02;
constexpr int MOST_MINUTES = 255;

enum class RecordRead : uint8_t { Read, CannotOpen, TooShort };

RecordRead readRecord(Door& door, std::string_view path, Record& record)
{
    uint16_t handle = 0;
    if (door.pc.dosOpen(path, pc::FileMode::Read, handle) != pc::dos_error::NONE) return RecordRead::CannotOpen;
    size_t total = 0;
    uint16_t error = pc::dos_error::NONE;
    while (total < record.size()) {
        size_t count = 0;
        error = door.pc.dosRead(handle, std::span<uint8_t>(record).subspan(total), count);
        if (error != pc::dos_error::NONE || count == 0) break;
        total += count;
    }
    door.pc.dosClose(handle);
    if (error != pc::dos_error::NONE) return RecordRead::CannotOpen;
    return total < record.size() ? RecordRead::TooShort : RecordRead::Read;
}

// The record, or the end of the door with the reader's message.
Record loadRecord(Door& door, std::string_view name, std::string_view cannotOpenMessage)
{
    Record record{};
    const std::string path = door.bbs.dropFilePath.str() + std::string(name);
    switch (readRecord(door, path, record)) {
    case RecordRead::Read: sayIfOlderThanAnother(door, name); break;
    case RecordRead::CannotOpen: fatalError(door, cannotOpenMessage, 0, lookedIn(door, path));
    case RecordRead::TooShort: fatalError(door, std::string(name) + " is shorter than 128 bytes");
    }
    return record;
}

std::string_view field(const Record& record, size_t offset, size_t width)
{
    return {reinterpret_cast<const char*>(record.data()) + offset, width};
}

// Connect speed from its first two characters; each later match wins.
int32_t pcb12Speed(uint8_t first, uint8_t second)
{
    int32_t speed = 300;
    if (first == '1' && second == '2') speed = 1200;
    if (first == '2') speed = 2400;
    if (first == '4') speed = 4800;
    if (first == '9') speed = 9600;
    if (first == '1' && second == '9') speed = 19200;
    return speed;
}

// Seconds to whole minutes, halves away from zero; a negative time is no time.
int16_t pcb12Minutes(int64_t seconds)
{
    if (seconds < 0) return 0;
    int64_t minutes = (seconds + 30) / 60;
    return static_cast<int16_t>(minutes > MOST_MINUTES ? MOST_MINUTES : minutes);
}

}  // namespace

int32_t mbfSingleValue(std::span<const uint8_t, 4> bytes)
{
    int exponent = bytes[3];
    if (exponent == 0) return 0;
    bool negative = (bytes[2] & 0x80) != 0;
    // The 24-bit mantissa with its hidden leading 1: value = mantissa * 2^(exponent - 152).
    int64_t mantissa = (int64_t{0x80 | (bytes[2] & 0x7F)} << 16) | (int64_t{bytes[1]} << 8) | bytes[0];
    int shift = exponent - 152;
    int64_t magnitude = 0;
    if (shift >= 8) {
        magnitude = int64_t{std::numeric_limits<int32_t>::max()};  // beyond 32 bits: held at the limit
    } else if (shift >= 0) {
        magnitude = mantissa << shift;  // below 2^31 for shifts up to 7
    } else if (shift > -64) {
        magnitude = mantissa >> -shift;
    }
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

void readPcboardSys12(Door& door)
{
    door.caller.securityLevel = 0;
    door.port.localOnly = false;
    Record record = loadRecord(door, "PCBOARD.SYS", "Can't read system file PCBOARD.SYS");

    SplitName name = splitName(field(record, 14, 25), Blanks::SpaceOrNul);
    door.caller.firstName = upperCase(name.first);
    door.caller.lastName = upperCase(name.last);
    door.caller.dropFileBaud = pcb12Speed(record[10], record[11]);
    if (record[10] == 'L') door.port.localOnly = true;
    door.caller.displayLevel = record[57] == '0' ? DISPLAY_PLAIN_TEXT : DISPLAY_ANSI;
    auto time = [&](size_t offset) { return int64_t{mbfSingleValue(std::span<const uint8_t, 4>(record.data() + offset, 4))}; };
    door.caller.timeLimit = pcb12Minutes(time(72) + time(76) - time(80));
}

void readPcboardSys14(Door& door)
{
    Record record = loadRecord(door, "PCBoard.Sys", "... Unable to open pcboard.sys file...");

    std::string_view firstName = field(record, 25, 15);
    std::string_view fullName = field(record, 84, 25);
    // The last name follows the first blank, padding or not: a one-word name padded with
    // blanks has no last name to repeat its first. Only a field without a blank is whole.
    size_t blank = fullName.find_first_of(std::string_view(" \0", 2));
    std::string_view lastName = blank == std::string_view::npos ? fullName : fullName.substr(blank + 1);

    int32_t port = parseNumber(field(record, 125, 1));
    int32_t speed = parseNumber(trimSpaces(field(record, 13, 5), TrimEnds::Trailing));
    if (field(record, 18, 5) == "Local") speed = 0;
    if (speed == 0) port = 0;
    // Any graphics byte but "Y" is plain text.
    uint8_t displayLevel = record[11] == 'Y' ? DISPLAY_ANSI : DISPLAY_PLAIN_TEXT;
    if (door.bbs.bbsType == BBS_TYPE_PCB15 && (record[127] & RIP_FLAG) != 0) displayLevel = DISPLAY_RIP;
    uint16_t minutes = static_cast<uint16_t>(record[109] | (record[110] << 8));

    door.caller.firstName = upperCase(trimSpaces(firstName, TrimEnds::Both, Blanks::SpaceOrNul, 1));
    door.caller.lastName = upperCase(trimSpaces(lastName, TrimEnds::Both, Blanks::SpaceOrNul, 1));
    door.port.callerPort = static_cast<uint8_t>(port);
    door.caller.dropFileBaud = speed;
    door.caller.displayLevel = displayLevel;
    door.caller.timeLimit = static_cast<int16_t>(minutes);
    door.caller.securityLevel = 50;
    door.port.localOnly = door.caller.dropFileBaud == 0 || door.port.callerPort == 0;
}
