/*
 * Turns a path into narrow text for logging. On Windows the UTF-16 form is converted to the active
 * code page, with '?' for characters it cannot map. Elsewhere the native narrow form is returned
 * unchanged.
 */
#include "common/PathText.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace ravelt::common {

std::string pathText(const std::filesystem::path& path) {
#ifdef _WIN32
    const std::wstring& wide = path.native();
    if (wide.empty()) {
        return {};
    }
    const int wideLength = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, nullptr, 0, "?", nullptr);
    if (length <= 0) {
        // If the sizing pass fails, each UTF-16 unit becomes one '?'.
        return std::string(wide.size(), '?');
    }
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, narrow.data(), length, "?", nullptr);
    return narrow;
#else
    return path.native();
#endif
}

}  // namespace ravelt::common
