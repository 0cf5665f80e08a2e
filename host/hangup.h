// SIGHUP drops the carrier of every line. A signal handler may touch nothing but a lock-free
// atomic, so the hangups are one process-wide count: a line remembers the count it was opened
// at and loses carrier at its next service once the count has moved.
#pragma once

#include <cstdint>

namespace host {

// Async-signal-safe: the machine's SIGHUP handler calls it.
void noteHangup() noexcept;

uint32_t hangupCount() noexcept;

}  // namespace host
