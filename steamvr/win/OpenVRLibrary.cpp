/*
 * Loads openvr_api.dll from a given full path, resolves its eight C exports into a table of
 * function pointers and presents them as IOpenVRApi. Loading is all-or-nothing: if the file fails
 * to load or any export is missing, the module is freed. After that, every method gives the answer
 * for an absent runtime: false, 0, null, or an InstallationNotFound or NotInitialized error. The
 * module stays loaded until the object is destroyed.
 */
#include "steamvr/win/OpenVRLibrary.h"

#include "common/Log.h"
#include "common/PathText.h"

#include <windows.h>

#include <filesystem>

namespace ravelt::steamvr {
namespace {

// Each pointer type matches the C signature of the export of the same role; all start null.
struct Exports {
    std::uint32_t (*initInternal2)(vr::EVRInitError*, vr::EVRApplicationType, const char*) = nullptr;
    void (*shutdownInternal)() = nullptr;
    bool (*isHmdPresent)() = nullptr;
    bool (*isRuntimeInstalled)() = nullptr;
    const char* (*getVRInitErrorAsEnglishDescription)(vr::EVRInitError) = nullptr;
    void* (*getGenericInterface)(const char*, vr::EVRInitError*) = nullptr;
    bool (*isInterfaceVersionValid)(const char*) = nullptr;
    std::uint32_t (*getInitToken)() = nullptr;
};

class OpenVRLibrary final : public IOpenVRApi {
public:
    explicit OpenVRLibrary(const std::wstring& fullPath) {
        if (fullPath.empty()) {
            // With an empty path the module stays null and the object behaves as an absent
            // library, with no log line.
            return;
        }
        // The library's own dependencies come only from its folder and the system folder.
        module = LoadLibraryExW(fullPath.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
        // Read at once, before building the path text can overwrite the thread's last error.
        const DWORD loadError = GetLastError();
        const std::string pathText = common::pathText(std::filesystem::path(fullPath));
        if (module == nullptr) {
            common::logConcat(common::LogLevel::Warn, "OpenVR library not loaded from ", pathText, " (error ",
                              loadError, ")");
            return;
        }
        const char* missing = resolveAll();
        if (missing != nullptr) {
            common::logConcat(common::LogLevel::Warn, "OpenVR library ", pathText, " lacks the export ", missing);
            FreeLibrary(module);
            module = nullptr;
            // Resets every resolved pointer; from here on, module being null is the only guard the
            // methods check before calling through the table.
            exports = {};
        }
    }

    ~OpenVRLibrary() override {
        if (module != nullptr) {
            FreeLibrary(module);
        }
    }

    OpenVRLibrary(const OpenVRLibrary&) = delete;
    OpenVRLibrary& operator=(const OpenVRLibrary&) = delete;

    std::uint32_t initInternal2(vr::EVRInitError* error, vr::EVRApplicationType type, const char* startupInfo) override {
        if (module != nullptr) {
            return exports.initInternal2(error, type, startupInfo);
        }
        // Without the library, init reports InstallationNotFound and token 0, which
        // OpenVRClient::init passes on as a failed init.
        if (error != nullptr) {
            *error = vr::VRInitError_Init_InstallationNotFound;
        }
        return 0;
    }

    void shutdownInternal() override {
        if (module != nullptr) {
            exports.shutdownInternal();
        }
    }

    bool isHmdPresent() override { return module != nullptr && exports.isHmdPresent(); }

    bool isRuntimeInstalled() override { return module != nullptr && exports.isRuntimeInstalled(); }

    const char* getVRInitErrorAsEnglishDescription(vr::EVRInitError error) override {
        // The fallback text is a string literal, so the pointer stays valid without the library.
        return module != nullptr ? exports.getVRInitErrorAsEnglishDescription(error)
                                 : "OpenVR library (openvr_api.dll beside the program) is missing or incomplete";
    }

    void* getGenericInterface(const char* version, vr::EVRInitError* error) override {
        if (module != nullptr) {
            return exports.getGenericInterface(version, error);
        }
        if (error != nullptr) {
            *error = vr::VRInitError_Init_NotInitialized;
        }
        return nullptr;
    }

    bool isInterfaceVersionValid(const char* version) override {
        return module != nullptr && exports.isInterfaceVersionValid(version);
    }

    // 0 is also OpenVRClient's starting token, so without a library the client's cache never sees
    // a token change.
    std::uint32_t getInitToken() override { return module != nullptr ? exports.getInitToken() : 0; }

private:
    // The name of the first export that is missing, or null.
    const char* resolveAll() {
        // Every export is looked up even after one is missing, but only the first missing name is
        // returned for the log line.
        const char* missing = nullptr;
        resolve(exports.initInternal2, "VR_InitInternal2", missing);
        resolve(exports.shutdownInternal, "VR_ShutdownInternal", missing);
        resolve(exports.isHmdPresent, "VR_IsHmdPresent", missing);
        resolve(exports.isRuntimeInstalled, "VR_IsRuntimeInstalled", missing);
        resolve(exports.getVRInitErrorAsEnglishDescription, "VR_GetVRInitErrorAsEnglishDescription", missing);
        resolve(exports.getGenericInterface, "VR_GetGenericInterface", missing);
        resolve(exports.isInterfaceVersionValid, "VR_IsInterfaceVersionValid", missing);
        resolve(exports.getInitToken, "VR_GetInitToken", missing);
        return missing;
    }

    template <typename Function>
    void resolve(Function*& target, const char* name, const char*& missing) {
        // Through void (*)(), the one function type any other may be cast from.
        target = reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
        // Keeps the first failure; later missing exports leave `missing` unchanged.
        if (target == nullptr && missing == nullptr) {
            missing = name;
        }
    }

    HMODULE module = nullptr;
    Exports exports;
};

}  // namespace

std::unique_ptr<IOpenVRApi> loadOpenVRLibrary(const std::wstring& fullPath) {
    return std::make_unique<OpenVRLibrary>(fullPath);
}

}  // namespace ravelt::steamvr
