// Each caller's last page, for the page cooldown: a small file in the user's state directory
// ($XDG_STATE_HOME/quendrix/page-times), one line per caller, "MINUTE<TAB>NAME", at most
// PAGE_TIMES_MAX callers (the longest ago forgotten first). Concurrent doors take turns on a
// lock file beside it, and each writes a whole new file that it renames into place, so a door
// killed part-way leaves the file as it was.
#pragma once

#include <string>
#include <string_view>

#include "pc/attachments.h"

namespace host {

inline constexpr size_t PAGE_TIMES_MAX = 256;
inline constexpr size_t PAGE_TIMES_NAME_MAX = 80;

class PageTimesFile final : public pc::PageTimes {
public:
    // directory: made (with its parents, private) at the first page it keeps.
    explicit PageTimesFile(std::string directory) : directory_(std::move(directory)) {}

    bool lastPage(std::string_view caller, int64_t& minute) override;
    bool notePage(std::string_view caller, int64_t minute, std::string& error) override;

    std::string path() const { return directory_ + "/page-times"; }

private:
    std::string directory_;
};

}  // namespace host
