#pragma once
// Points the user's roaming application-data folder (what
// SHGetFolderPathW(CSIDL_APPDATA, SHGFP_TYPE_CURRENT) gives, and so the real
// configuration manager) at another folder for the object's lifetime, through
// the user's shell-folder setting; the old setting is put back at the end.

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ravelt::tests {

class ScopedRoamingAppData {
public:
    explicit ScopedRoamingAppData(const std::filesystem::path& folder) {
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
            key = nullptr;
            return;
        }
        DWORD size = 0;
        if (RegQueryValueExW(key, kValue, nullptr, &previousType, nullptr, &size) == ERROR_SUCCESS) {
            previous.resize(size);
            hadPrevious = RegQueryValueExW(key, kValue, nullptr, &previousType, previous.data(), &size) == ERROR_SUCCESS;
        }
        const std::wstring text = folder.wstring();
        set = RegSetValueExW(key, kValue, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    ~ScopedRoamingAppData() {
        if (key == nullptr) return;
        if (hadPrevious) {
            RegSetValueExW(key, kValue, 0, previousType, previous.data(), static_cast<DWORD>(previous.size()));
        } else {
            RegDeleteValueW(key, kValue);
        }
        RegCloseKey(key);
    }
    ScopedRoamingAppData(const ScopedRoamingAppData&) = delete;
    ScopedRoamingAppData& operator=(const ScopedRoamingAppData&) = delete;

    bool isSet() const { return set; }

private:
    static constexpr const wchar_t* kKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    static constexpr const wchar_t* kValue = L"AppData";

    HKEY key = nullptr;
    std::vector<BYTE> previous;
    DWORD previousType = REG_EXPAND_SZ;
    bool hadPrevious = false;
    bool set = false;
};

}  // namespace ravelt::tests
