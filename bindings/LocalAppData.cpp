/*
 * Reads LOCALAPPDATA, growing the buffer until the value fits.
 */
#include "bindings/LocalAppData.h"

#ifdef _WIN32
#include <windows.h>

#include <string>
#else
#include <cstdlib>
#endif

namespace ravelt::bindings {

std::optional<std::filesystem::path> localAppDataFolder() {
#ifdef _WIN32
    constexpr const wchar_t* name = L"LOCALAPPDATA";
    std::wstring value(MAX_PATH, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        // The last error was cleared before the call, so a zero reads as unset only when the call
        // reports ERROR_ENVVAR_NOT_FOUND; any other zero yields an empty path.
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
                return std::nullopt;
            }
            return std::filesystem::path();
        }
        // A result below the buffer size is the character count without the terminator; for
        // example, 30 characters in the 260-slot buffer give a length of 30.
        if (length < value.size()) {
            value.resize(length);
            return std::filesystem::path(value);
        }
        // Too small: length is the size needed, terminator included.
        value.assign(length, L'\0');
    }
#else
    const char* value = std::getenv("LOCALAPPDATA");
    if (!value) {
        return std::nullopt;
    }
    return std::filesystem::path(value);
#endif
}

}  // namespace ravelt::bindings
