/*
 * Gathers bytes from getrandom until the request is filled, then spells each as two lowercase hex
 * digits, high half first: 0x3A becomes "3a".
 */
#include "common/random_text.h"

#include <sys/random.h>

#include <cerrno>
#include <vector>

namespace host {

std::string randomHex(size_t bytes)
{
    std::vector<unsigned char> random(bytes);
    size_t got = 0;
    while (got < bytes) {
        ssize_t n = getrandom(random.data() + got, bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        // Bytes already gathered are dropped, so a caller never gets a shortened secret.
        if (n <= 0) return {};
        got += static_cast<size_t>(n);
    }
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : random) {
        text.push_back(DIGITS[byte >> 4]);
        text.push_back(DIGITS[byte & 15]);
    }
    return text;
}

}  // namespace host
