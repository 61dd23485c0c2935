/*
 * Builds a path from code-page text. On Windows it goes through a strict conversion from the
 * active code page; elsewhere it takes the bytes as they are.
 */
#include "core/CodePagePath.h"

#ifdef _WIN32
#include "common/Utf8.h"

#include <windows.h>
#endif

namespace ravelt::core {

std::optional<std::filesystem::path> pathFromCodePageText(const std::string& text) {
#ifdef _WIN32
    if (std::optional<std::wstring> wide = wideFromCodePage(CP_ACP, text)) {
        return std::filesystem::path(*wide);
    }
    return std::nullopt;
#else
    return std::filesystem::path(text);
#endif
}

}  // namespace ravelt::core
