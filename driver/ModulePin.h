#pragma once

namespace ravelt::driver {

// Keeps the library holding this code loaded until the process ends. The HTTP
// server's threads run the library's code: unloaded under them, it would take
// the process down, and joining them while it unloads would block.
void pinThisModule();

}  // namespace ravelt::driver
