// Civil dates as day numbers, for the virtual clock and for minutes counted across days.
#pragma once

#include <cstdint>

namespace pc {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t daysFromCivil(int64_t year, unsigned month, unsigned day);

}  // namespace pc
