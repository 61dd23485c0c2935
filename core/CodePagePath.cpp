#include "core/CodePagePath.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace ravelt::core {

std::optional<std::filesystem::path> pathFromCodePageText(const std::string& text) {
#ifdef _WIN32
    if (text.empty()) {
        return std::filesystem::path();
    }
    const int narrowLength = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), narrowLength, nullptr, 0);
    if (length <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), narrowLength, wide.data(), length) != length) {
        return std::nullopt;
    }
    return std::filesystem::path(wide);
#else
    return std::filesystem::path(text);
#endif
}

}  // namespace ravelt::core
