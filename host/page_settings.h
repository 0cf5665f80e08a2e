// The sysop's rules for a page from the environment: QUENDRIX_UNANSWERED, QUENDRIX_PAGE_COOLDOWN
// and QUENDRIX_PAGE_HOURS.
#pragma once

#include <string>
#include <string_view>

#include "common/environment.h"
#include "pc/page_rules.h"

namespace host {

inline constexpr uint16_t COOLDOWN_MAX_MINUTES = 1440;
inline constexpr size_t PAGE_SPANS_MAX = 8;

// False with one line that names the variable, its value and what is wrong with it.
bool readPageRules(const Environment& environment, pc::PageRules& rules, std::string& error);
// HH:MM-HH:MM[,HH:MM-HH:MM...]; 24:00 only as an end. False with the reason.
bool parsePageHours(std::string_view text, std::vector<pc::PageSpan>& spans, std::string& reason);

}  // namespace host
