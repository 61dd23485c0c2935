/*
 * Formats a line into a fixed stack buffer and hands it to SteamVR's driver log, or to standard
 * error with a prefix when no log interface is available. Also maps input error codes to names.
 */
#include "driver/DriverLog.h"

#include "driver/openvr/DriverContext.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <string>

namespace ravelt::driver {
namespace {

constexpr std::size_t kLineBufferBytes = 1024;
constexpr const char* kStderrPrefix = "[Ravelt Driver] ";

void writeToStandardError(const char* text) {
    // One write per line, so that lines of several threads do not interleave.
    std::string line(kStderrPrefix);
    line += text;
    std::cerr.write(line.data(), static_cast<std::streamsize>(line.size()));
    std::cerr.flush();
}

}  // namespace

void driverLog(const char* format, ...) noexcept {
    std::array<char, kLineBufferBytes> buffer{};
    va_list arguments;
    va_start(arguments, format);
    // A longer result is cut to 1023 characters plus the terminator, losing its tail and any final
    // newline.
    std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
    va_end(arguments);
    try {
        // Asked for afresh on each line, so lines written before Init or after the context's
        // cleanup go to standard error.
        if (vr::IVRDriverLog* log = getDriverLog()) {
            log->Log(buffer.data());
        } else {
            writeToStandardError(buffer.data());
        }
    } catch (...) {
        // A line that cannot be written is lost; the driver goes on.
    }
}

const char* inputErrorName(vr::EVRInputError error) {
    static constexpr const char* names[] = {
        "None",          "NameNotFound",         "WrongType",          "InvalidHandle",
        "InvalidParam",  "NoSteam",              "MaxCapacityReached", "IPCError",
        "NoActiveActionSet", "InvalidDevice",    "InvalidSkeleton",    "InvalidBoneCount",
        "InvalidCompressedData", "NoData",       "BufferTooSmall",     "MismatchedActionManifest",
        "MissingSkeletonData", "InvalidBoneIndex", "InvalidPriority",  "PermissionDenied",
        "InvalidRenderModel",
    };
    // Cast to unsigned, so a negative value wraps high and falls outside the table; the table is
    // indexed by the error's value.
    const auto index = static_cast<std::uint32_t>(error);
    return index < std::size(names) ? names[index] : "Unknown";
}

void driverBindingsLogCallback(const char* line) { driverLog("%s", line); }

}  // namespace ravelt::driver
