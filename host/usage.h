// What `quendrix --help` prints.
#pragma once

#include <string_view>

namespace host {

std::string_view usageText();

}  // namespace host
