/*
 * Holds a short list of codes in order of issue, which issue() appends to and take() removes from.
 */
#include "sysop/web/pairing_codes.h"

#include "sysop/web/web_token.h"

namespace host {
namespace {

constexpr size_t CODE_BYTES = 16;

}  // namespace

std::string PairingCodes::issue(std::string_view name, int64_t now)
{
    std::string code = randomHex(CODE_BYTES);
    if (code.empty()) return code;
    std::erase_if(codes_, [&](const Code& c) { return now - c.issued > VALID_FOR; });
    // Expired codes went first, so an unexpired one is dropped only when 16 remain; the front is
    // the oldest.
    if (codes_.size() >= MAX_CODES) codes_.erase(codes_.begin());
    codes_.push_back({code, std::string(name), now});
    return code;
}

std::optional<std::string> PairingCodes::take(std::string_view code, int64_t now)
{
    for (auto it = codes_.begin(); it != codes_.end(); ++it) {
        if (!sameSecret(it->code, code)) continue;
        // A code is still good at exactly 600 seconds and too old at 601.
        const bool fresh = now - it->issued <= VALID_FOR;
        std::string name = std::move(it->name);
        codes_.erase(it);  // used, or too old: either way gone
        if (!fresh) return std::nullopt;
        return name;
    }
    return std::nullopt;
}

}  // namespace host
