#pragma once
// How long a test waits for an event that a working program gives at once (a
// packet, a thread's end, a window, a line): generous, since a loaded machine
// may be seconds late; only a broken program reaches it.

#include <chrono>

namespace ravelt::tests {

inline constexpr std::chrono::seconds kEventWait{30};

}  // namespace ravelt::tests
