// The virtual clock's calendar: day numbers (pc/calendar.h) and back to civil dates.
#include "pc/virtual_clock.h"

#include "pc/calendar.h"

namespace pc {

namespace {

// Keeps a local date and time that runs on virtual microseconds. Setting the local time stores it
// as a day number and the hundredths of that day, together with the virtual time of that moment.
// Reading it adds the virtual time passed since then, carries whole days into the day number and
// turns that back into a date. Waiting moves the time on by the full timeout at once.
constexpr uint64_t HUNDREDTHS_PER_DAY = 24ull * 60 * 60 * 100;

void civilFromDays(int64_t days, LocalTime& date)
{
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
    date.year = static_cast<uint16_t>(year);
    date.month = static_cast<uint8_t>(month);
    date.day = static_cast<uint8_t>(day);
    // 1970-01-01 was a Thursday.
    date.dayOfWeek = static_cast<uint8_t>(((days - 719468) % 7 + 7 + 4) % 7);
}

}  // namespace

void VirtualClock::setLocalTime(const LocalTime& now)
{
    startDays_ = daysFromCivil(now.year, now.month, now.day);
    // The ull makes the sum 64-bit from the first product on.
    startHundredths_ = ((now.hour * 60ull + now.minute) * 60 + now.second) * 100 + now.hundredths;
    setUs_ = nowUs_;
}

LocalTime VirtualClock::localTime()
{
    const uint64_t hundredths = startHundredths_ + (nowUs_ - setUs_) / 10000;
    LocalTime now;
    civilFromDays(startDays_ + static_cast<int64_t>(hundredths / HUNDREDTHS_PER_DAY), now);
    uint64_t ofDay = hundredths % HUNDREDTHS_PER_DAY;
    now.hundredths = static_cast<uint8_t>(ofDay % 100);
    ofDay /= 100;
    now.second = static_cast<uint8_t>(ofDay % 60);
    ofDay /= 60;
    now.minute = static_cast<uint8_t>(ofDay % 60);
    now.hour = static_cast<uint8_t>(ofDay / 60);
    return now;
}

void VirtualClock::waitForEvents(std::span<WaitHandle> handles, uint64_t timeoutUs)
{
    ++waitCalls_;
    lastTimeoutUs_ = timeoutUs;
    // A wait without a timeout ends when something comes: here, a second on.
    nowUs_ += timeoutUs == NO_TIMEOUT ? UNTIMED_WAIT_US : timeoutUs;
    for (WaitHandle& handle : handles) handle.ready = true;  // it looks at no descriptor
}

}  // namespace pc
