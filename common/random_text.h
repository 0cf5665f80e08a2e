// Secrets made from the kernel's random source alone (getrandom), so the door needs no crypto
// library for the single-use code of its page.
#pragma once

#include <cstddef>
#include <string>

namespace host {

// BYTES random bytes as hex digits; empty when the random source fails.
std::string randomHex(size_t bytes);

}  // namespace host
