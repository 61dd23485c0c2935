#pragma once
// SteamVR's server calls into the driver; no exception may travel back into it.

#include "driver/DriverLog.h"

#include <exception>

namespace ravelt::driver {

// Runs the operation and logs whatever it throws; false when it threw.
template <typename Operation>
bool runGuarded(const char* operationName, Operation&& operation) noexcept {
    try {
        operation();
        return true;
    } catch (const std::exception& error) {
        driverLog("Ravelt: %s failed: %s\n", operationName, error.what());
    } catch (...) {
        driverLog("Ravelt: %s failed: unknown exception\n", operationName);
    }
    return false;
}

}  // namespace ravelt::driver
