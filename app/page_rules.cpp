// The hours and the cooldown are read from the door's own clock, so a test's virtual clock
// drives them as it drives the page log's time.
#include "app/page_rules.h"

#include "app/chat_state.h"
#include "app/page.h"
#include "app/unanswered.h"
#include "door/io/error_report.h"
#include "door/door.h"
#include "door/io/time_of_day.h"
#include "pc/calendar.h"

namespace {

std::string clockText(uint16_t minute)
{
    auto two = [](unsigned value) { return std::string(value < 10 ? "0" : "") + std::to_string(value); };
    return two(minute / 60u) + ":" + two(minute % 60u);
}

std::string minutesText(int64_t minutes) { return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes"); }

}  // namespace

bool insidePageHours(const std::vector<pc::PageSpan>& hours, const pc::LocalTime& at)
{
    if (hours.empty()) return true;
    const unsigned minute = at.hour * 60u + at.minute;
    for (const pc::PageSpan& span : hours) {
        const bool inside = span.fromMinute < span.toMinute ? minute >= span.fromMinute && minute < span.toMinute
                                                           : minute >= span.fromMinute || minute < span.toMinute;
        if (inside) return true;
    }
    return false;
}

std::string pageHoursText(const std::vector<pc::PageSpan>& hours)
{
    std::string text;
    for (const pc::PageSpan& span : hours) {
        text += (text.empty() ? "" : ", ") + clockText(span.fromMinute) + "-" + clockText(span.toMinute);
    }
    return text;
}

int64_t minuteNumber(const pc::LocalTime& at)
{
    return (pc::daysFromCivil(at.year, at.month, at.day) * 24 + at.hour) * 60 + at.minute;
}

int64_t cooldownLeft(int64_t lastPage, int64_t now, uint16_t cooldownMinutes)
{
    if (lastPage > now) return 0;
    const int64_t passed = now - lastPage;
    return passed < cooldownMinutes ? cooldownMinutes - passed : 0;
}

bool pageGoesOut(Door& door, ChatApp& chat)
{
    const pc::PageRules& rules = door.pc.pageRules();
    const pc::LocalTime now = dosDateAndTime(door);
    if (!insidePageHours(rules.hours, now)) {
        tellCaller(door, "The sysop takes pages " + pageHoursText(rules.hours) + " (the board's time).");
        afterUnanswered(door, chat, PageEnd::OutsideHours);
        return false;
    }
    if (rules.cooldownMinutes == 0) return true;
    const std::string caller = callerFullName(door);
    pc::PageTimes* times = door.pc.pageTimes();
    int64_t last = 0;
    if (times != nullptr && times->lastPage(caller, last)) {
        if (const int64_t left = cooldownLeft(last, minuteNumber(now), rules.cooldownMinutes); left > 0) {
            tellCaller(door, "You paged the sysop a short while ago: you may page again in " + minutesText(left) + ".");
            letCallerRead(door);
            return false;
        }
    }
    std::string error = "the door has no home directory to keep it in";
    if (times == nullptr || !times->notePage(caller, minuteNumber(now), error)) {
        writeErrorLine(door, "cannot keep the time of this page for QUENDRIX_PAGE_COOLDOWN: " + error);
    }
    return true;
}
