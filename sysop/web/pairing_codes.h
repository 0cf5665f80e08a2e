// The console's single-use pairing codes: each signs one browser in as the sysop it was made
// for, once, within ten minutes. Bounded: the oldest unused code is dropped first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class PairingCodes {
public:
    static constexpr int64_t VALID_FOR = 10 * 60;  // seconds
    static constexpr size_t MAX_CODES = 16;

    // A fresh code for NAME; empty when the random source fails.
    std::string issue(std::string_view name, int64_t now);
    // The name of an unused, unexpired code; the code is used up.
    std::optional<std::string> take(std::string_view code, int64_t now);

private:
    struct Code {
        std::string code;
        std::string name;
        int64_t issued = 0;
    };
    std::vector<Code> codes_;
};

}  // namespace host
