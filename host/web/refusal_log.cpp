#include "host/web/refusal_log.h"

namespace host {

void RefusalLog::refused(std::string_view kind, std::string_view line, Clock::time_point now)
{
    auto it = said_.find(kind);
    if (it != said_.end() && now - it->second.last < QUIET) {
        ++it->second.untold;
        return;
    }
    if (it == said_.end()) it = said_.emplace(std::string(kind), Said{}).first;
    err_ << "quendrix: refused " << line;
    if (it->second.untold != 0) err_ << " (and " << it->second.untold << " more like it in the last minutes)";
    err_ << '\n' << std::flush;
    it->second = Said{now, 0};
}

}  // namespace host
