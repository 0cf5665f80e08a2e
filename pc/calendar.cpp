/*
 * Counts days arithmetically, with years starting in March so that a leap day comes last.
 */
#include "pc/calendar.h"

namespace pc {

int64_t daysFromCivil(int64_t year, unsigned month, unsigned day)
{
    year -= month <= 2 ? 1 : 0;
    // Division truncates toward zero, so 399 is subtracted first: year -1 gives era -1.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1970-01-01, 4 * 146097 + 135080 - 719468 gives 0.
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

}  // namespace pc
