/*
 * Limits repeated log lines by kind, counting those held back until the next one is written.
 */
#include "sysop/web/refusal_log.h"

#include "common/log_line.h"

namespace host {

void RefusalLog::refused(std::string_view kind, std::string_view line, Clock::time_point now)
{
    auto it = said_.find(kind);
    // Time runs from the last line written; held-back refusals do not move it, so a steady stream
    // still gets logged.
    if (it != said_.end() && now - it->second.last < QUIET) {
        ++it->second.untold;
        return;
    }
    if (it == said_.end()) it = said_.emplace(std::string(kind), Said{}).first;
    std::string what = "refused " + std::string(line);
    if (it->second.untold != 0) what += " (and " + std::to_string(it->second.untold) + " more like it in the last minutes)";
    writeLogLine(err_, what);
    it->second = Said{now, 0};
}

}  // namespace host
