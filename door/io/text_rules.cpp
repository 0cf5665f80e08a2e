// The shared text rules.
#include "door/io/text_rules.h"

#include <limits>

namespace {

bool isBlank(char ch, Blanks blanks) { return ch == ' ' || (blanks == Blanks::SpaceOrNul && ch == '\0'); }

int hexDigit(char ch)
{
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

}  // namespace

std::string upperCase(std::string_view text)
{
    std::string result(text);
    for (char& ch : result) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    return result;
}

int32_t parseNumber(std::string_view text, NumberForms forms)
{
    size_t at = text.find_first_not_of(' ');
    if (at == std::string_view::npos) return 0;
    bool negative = false;
    if (text[at] == '+' || text[at] == '-') {
        negative = text[at] == '-';
        ++at;
    }
    int base = 10;
    if (at < text.size() && text[at] == '$' && forms == NumberForms::DecimalOrHex) {
        base = 16;
        ++at;
    }
    if (at == text.size()) return 0;
    // The magnitude may reach 2^31 only for the negative limit.
    constexpr int64_t LIMIT = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t magnitude = 0;
    for (; at < text.size(); ++at) {
        int digit = base == 16 ? hexDigit(text[at]) : (text[at] >= '0' && text[at] <= '9' ? text[at] - '0' : -1);
        if (digit < 0) return 0;
        magnitude = magnitude * base + digit;
        if (magnitude > LIMIT) return 0;
    }
    if (!negative && magnitude == LIMIT) return 0;
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

std::string decimalText(int32_t number) { return std::to_string(number); }

SplitName splitName(std::string_view fullName, Blanks blanks)
{
    SplitName name;
    bool firstEnded = false;
    for (char ch : fullName) {
        if (isBlank(ch, blanks)) {
            firstEnded = true;
        } else if (firstEnded) {
            name.last.push_back(ch);
        } else {
            name.first.push_back(ch);
        }
    }
    return name;
}

std::string_view trimSpaces(std::string_view text, TrimEnds ends, Blanks blanks, size_t keep)
{
    if (ends != TrimEnds::Trailing) {
        while (text.size() > keep && isBlank(text.front(), blanks)) text.remove_prefix(1);
    }
    if (ends != TrimEnds::Leading) {
        while (text.size() > keep && isBlank(text.back(), blanks)) text.remove_suffix(1);
    }
    return text;
}
