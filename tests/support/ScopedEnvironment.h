/*
 * The constructor records the variable's prior value, or its absence, before applying the new one.
 * The destructor restores exactly that state, removing the variable if it was absent before. get
 * and set hide the difference between the Windows wide API and getenv/setenv/unsetenv. Copying is
 * deleted, so each object restores only once.
 */
#pragma once
// Sets or removes one environment variable for the test's lifetime. On Windows
// it goes through the wide environment, as the patcher reads it.

#include <cstdlib>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace ravelt::tests {

#ifdef _WIN32
using EnvironmentText = std::wstring;
#else
using EnvironmentText = std::string;
#endif

class ScopedEnvironment {
public:
    // A nullopt value removes the variable for the object's lifetime.
    ScopedEnvironment(EnvironmentText variableName, std::optional<EnvironmentText> value)
        : name(std::move(variableName)), previous(get(name)) {
        set(name, value);
    }
    ~ScopedEnvironment() { set(name, previous); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    static std::optional<EnvironmentText> get(const EnvironmentText& key) {
#ifdef _WIN32
        const DWORD size = GetEnvironmentVariableW(key.c_str(), nullptr, 0);
        if (size == 0) return std::nullopt;
        std::wstring value(size, L'\0');
        // On success the second call returns the length without the terminator, so resize drops
        // the trailing null.
        value.resize(GetEnvironmentVariableW(key.c_str(), value.data(), size));
        return value;
#else
        const char* value = std::getenv(key.c_str());
        return value ? std::optional<std::string>(value) : std::nullopt;
#endif
    }
    static void set(const EnvironmentText& key, const std::optional<EnvironmentText>& value) {
#ifdef _WIN32
        // A null value pointer makes SetEnvironmentVariableW delete the variable.
        SetEnvironmentVariableW(key.c_str(), value ? value->c_str() : nullptr);
#else
        if (value) setenv(key.c_str(), value->c_str(), 1); else unsetenv(key.c_str());
#endif
    }

    EnvironmentText name;
    std::optional<EnvironmentText> previous;
};

}  // namespace ravelt::tests
