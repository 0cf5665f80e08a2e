// The environment the host reads its settings from.
#pragma once

#include <functional>

namespace host {

// An environment variable's value, nullptr when it is not set (getenv, or a test's table).
using Environment = std::function<const char*(const char* name)>;

}  // namespace host
