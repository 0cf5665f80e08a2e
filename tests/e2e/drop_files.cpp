// The drop-file fixtures.
#include "tests/e2e/drop_files.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// PCBOARD.SYS is a record of fields at byte offsets.
class Record {
public:
    // Blanks, not zeros, fill whatever no field covers, so a text shorter than its field reads as
    // padded with spaces.
    Record() { bytes_.fill(' '); }
    // Copies the text without a terminator or a bounds check: offset plus length must stay within
    // the 128 bytes. Returns the record so that fields can be chained.
    Record& put(size_t offset, std::string_view text)
    {
        std::memcpy(bytes_.data() + offset, text.data(), text.size());
        return *this;
    }
    Record& putByte(size_t offset, uint8_t value)
    {
        bytes_[offset] = static_cast<char>(value);
        return *this;
    }
    // The size is passed explicitly because the binary fields hold zero bytes, which would
    // otherwise end the string early.
    std::string text() const { return std::string(bytes_.data(), bytes_.size()); }

private:
    std::array<char, 128> bytes_{};
};

// 2700 seconds (45 minutes) in Microsoft Binary Format: 1.318359375 x 2^11.
constexpr std::array<uint8_t, 4> MBF_2700{0x00, 0xC0, 0x28, 140};
// A zero exponent byte, the last of the four, makes the value 0 in this format.
constexpr std::array<uint8_t, 4> MBF_ZERO{0, 0, 0, 0};

std::string pcb12()
{
    Record record;
    record.put(10, "19").put(14, "JANE DOE").put(57, "1");
    // Fills three adjacent four-byte floats side by side: 72 to 75 get the 2700 seconds, 76 to 79
    // and 80 to 83 get zero.
    for (size_t i = 0; i < 4; ++i) {
        record.putByte(72 + i, MBF_2700[i]).putByte(76 + i, MBF_ZERO[i]).putByte(80 + i, MBF_ZERO[i]);
    }
    return record.text();
}

// Unlike pcb12(), the time is in whole minutes, low byte first: 45 at 109 and 0 at 110.
std::string pcb14()
{
    Record record;
    record.put(11, "Y").put(13, "38400").put(18, "38400").put(25, "JANE").put(84, "JANE DOE");
    record.putByte(109, 45).putByte(110, 0).put(125, "1").putByte(127, 0);
    return record.text();
}

}  // namespace

// Line numbers count from 1 and must lie within 1 to count. Lines not named are still written,
// empty, so the later ones keep their positions: count 3 with {2, "A"} gives "\r\nA\r\n\r\n". A
// number given twice keeps its last text.
std::string textDropFile(int count, const std::vector<std::pair<int, std::string>>& lines)
{
    std::vector<std::string> all(static_cast<size_t>(count));
    for (const auto& [number, text] : lines) all[static_cast<size_t>(number - 1)] = text;
    std::string file;
    for (const std::string& line : all) file += line + "\r\n";
    return file;
}

std::vector<DropFileCase> dropFileCases()
{
    const std::string doorSys = textDropFile(20, {{1, "COM1:"}, {5, "38400"}, {10, "JANE DOE"}, {15, "100"}, {19, "45"}, {20, "GR"}});
    const std::string dorinfo = textDropFile(
        13, {{4, "COM1"}, {5, "38400 BAUD,N,8,1"}, {7, "JANE"}, {8, "DOE"}, {10, "1"}, {11, "100"}, {12, "45"}});
    return {
        {"QUICK", "DORINFO1.DEF", dorinfo},
        {"RBBS", "DORINFO1.DEF", dorinfo},
        {"PCB12", "PCBOARD.SYS", pcb12(), true},
        {"PCB14", "PCBOARD.SYS", pcb14()},
        {"PCB15", "PCBOARD.SYS", pcb14()},
        {"WWIV", "CHAIN.TXT",
         textDropFile(23, {{2, "JANE DOE"}, {11, "100"}, {14, "1"}, {15, "1"}, {16, "2700.00"}, {20, "38400"},
                           {21, "1"}, {22, "Test Board"}, {23, "Taven Quista"}})},
        {"PHOENIX", "INFO.BBS",
         textDropFile(9, {{1, "JANE DOE"}, {2, "38400"}, {3, "1"}, {4, "100"}, {5, "FALSE"}, {7, "45"}, {8, "TRUE"}})},
        {"CALLINFO", "CALLINFO.BBS",
         textDropFile(31, {{1, "JANE DOE"}, {4, "100"}, {5, "45"}, {6, "COLOR"}, {28, "REMOTE"}, {29, "COM1"}, {31, "38400"}})},
        {"WC30", "DOOR.SYS", doorSys},
        {"DOORSYS", "DOOR.SYS", doorSys},
        {"SPITFIRE", "SFDOORS.DAT",
         textDropFile(11, {{2, "JANE DOE"}, {5, "38400"}, {6, "1"}, {7, "45"}, {10, "TRUE"}, {11, "100"}})},
        {"2AM", "JUMPER.DAT",
         textDropFile(16, {{5, "JANE"}, {6, "DOE"}, {8, "45"}, {9, "1"}, {10, "38400"}, {15, "TRUE"}, {16, "TRUE"}})},
        {"TRIBBS", "TRIBBS.SYS",
         textDropFile(14, {{2, "JANE DOE"}, {6, "Y"}, {7, "45"}, {11, "1"}, {12, "1"}, {13, "38400"}, {14, "38400"}})},
        // A telnet call whose handle is the fixture's line, which QUENDRIX_COM1 names already.
        {"DOOR32", "DOOR32.SYS",
         textDropFile(11, {{1, "2"}, {2, "3"}, {3, "38400"}, {6, "JANE DOE"}, {7, "jdoe"}, {8, "100"}, {9, "45"}, {10, "1"}, {11, "1"}})},
    };
}

// GoogleTest finds this by argument-dependent lookup and so shows a case by its BBS type instead
// of dumping its bytes.
void PrintTo(const DropFileCase& dropFile, std::ostream* out) { *out << dropFile.bbsType; }
