// Whether a page pages the sysop: inside the sysop's hours (QUENDRIX_PAGE_HOURS), and not
// within the cooldown after the same caller's last page (QUENDRIX_PAGE_COOLDOWN).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/attachments.h"
#include "pc/page_rules.h"

struct ChatApp;
struct Door;

// No hours: at any time.
bool insidePageHours(const std::vector<pc::PageSpan>& hours, const pc::LocalTime& at);
// "18:00-23:00, 06:00-08:00".
std::string pageHoursText(const std::vector<pc::PageSpan>& hours);
// Minutes since 1 January 1970 of the door's local clock.
int64_t minuteNumber(const pc::LocalTime& at);
// How many minutes the caller must still wait, from the minute of the last page to now's;
// 0 when none. A last page "after" now (the clock was put back) holds no one up.
int64_t cooldownLeft(int64_t lastPage, int64_t now, uint16_t cooldownMinutes);

// True when the sysop is to be paged, and then the page is noted for the cooldown (a door
// that cannot note it says why on its error lines and pages as usual). False when not: the
// caller has been told why, and outside the hours has had what QUENDRIX_UNANSWERED gives.
bool pageGoesOut(Door& door, ChatApp& chat);
