// A test's table of environment variables as the host reads its settings.
#pragma once

#include <map>
#include <string>

#include "common/environment.h"

namespace test_support {

using Variables = std::map<std::string, std::string>;

inline host::Environment environmentOf(Variables variables)
{
    return [variables = std::move(variables)](const char* name) -> const char* {
        auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    };
}

}  // namespace test_support
