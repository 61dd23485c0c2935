/*
 * Registers the executable's manifest with SteamVR and switches auto-launch on, or removes it
 * again, reporting each outcome as a ManifestResult and keeping the text of the last failure.
 * registerManifest runs a fixed order: check the path, add the manifest, poll until the
 * application key is installed, then enable auto-launch; the first step that fails ends the call.
 * ensureRegistered skips all of this when the key is already installed. When the executable's
 * folder cannot be read, the factory returns a registrar that answers Unavailable to every
 * operation.
 */
#include "steamvr/ManifestRegistrarFactory.h"

#include "common/Log.h"
#include "common/Utf8.h"

#include <chrono>

namespace ravelt::steamvr {
namespace {

using common::LogLevel;
using common::logConcat;
using common::logMessage;

// 20 polls with 100 ms between them give the 2000 ms that the timeout texts state; changing either
// constant leaves those texts wrong.
constexpr int kInstallPolls = 20;
constexpr std::chrono::milliseconds kPollInterval{100};

class ManifestRegistrarImpl final : public IManifestRegistrar {
public:
    ManifestRegistrarImpl(IVRApplicationsSurface* applications, std::string key, std::wstring path,
                          common::IClock& steadyClock)
        : surface(applications), appKey(std::move(key)), manifestPath(std::move(path)), clock(steadyClock) {}

    ManifestResult registerManifest() override {
        // An empty conversion result is treated like an empty path, so a path that cannot be
        // converted fails here instead of being passed to SteamVR.
        const std::string path = core::toUtf8(manifestPath);
        if (path.empty()) {
            return fail(ManifestResult::RegisterFailed, LogLevel::Error, "manifest path empty or invalid");
        }
        // SteamVR skips such a manifest without an error.
        if (path.find('/') != std::string::npos) {
            return fail(ManifestResult::RegisterFailed, LogLevel::Error,
                        "manifest path contains forward slash; SteamVR will silently skip. Path: " + path);
        }
        // Passing false keeps the manifest across SteamVR restarts, so auto-launch still finds it
        // at the runtime's next start.
        const int addError = surface->addApplicationManifest(path.c_str(), false);
        if (addError != 0) {
            return fail(ManifestResult::RegisterFailed, LogLevel::Warn, "AddApplicationManifest: " + errorName(addError));
        }
        logMessage(LogLevel::Info, "polling for manifest install");
        if (!waitUntilInstalled()) {
            lastError = "IsApplicationInstalled timeout after 2000ms";
            logMessage(LogLevel::Warn, "timeout after 2000ms");
            return ManifestResult::InstallTimeout;
        }
        const int autoLaunchError = surface->setApplicationAutoLaunch(appKey.c_str(), true);
        if (autoLaunchError != 0) {
            return fail(ManifestResult::AutoLaunchFailed, LogLevel::Warn,
                        "SetApplicationAutoLaunch: " + errorName(autoLaunchError));
        }
        logConcat(LogLevel::Info, "manifest registered + auto-launch enabled: ", appKey);
        // Success clears the old text, so getLastError only describes the outcome of the latest
        // call.
        lastError.clear();
        return ManifestResult::Ok;
    }

    ManifestResult unregisterManifest() override {
        const std::string path = core::toUtf8(manifestPath);
        if (path.empty()) {
            return fail(ManifestResult::UnregisterFailed, LogLevel::Error, "manifest path empty or invalid");
        }
        const int removeError = surface->removeApplicationManifest(path.c_str());
        if (removeError != 0) {
            return fail(ManifestResult::UnregisterFailed, LogLevel::Warn,
                        "RemoveApplicationManifest: " + errorName(removeError));
        }
        logConcat(LogLevel::Info, "manifest removed: ", appKey);
        lastError.clear();
        return ManifestResult::Ok;
    }

    ManifestResult ensureRegistered() override {
        if (surface->isApplicationInstalled(appKey.c_str())) {
            lastError.clear();
            return ManifestResult::Ok;
        }
        return registerManifest();
    }

    std::string getLastError() const override { return lastError; }

private:
    // Records the text before logging it, so a caller reading getLastError sees exactly what was
    // logged.
    ManifestResult fail(ManifestResult result, LogLevel level, std::string text) {
        lastError = std::move(text);
        logMessage(level, lastError);
        return result;
    }

    // Copies the runtime's name into a string at once, because the surface only keeps that pointer
    // valid until the thread asks again; a null name becomes an empty string.
    std::string errorName(int error) {
        const char* name = surface->getApplicationsErrorNameFromEnum(error);
        return name != nullptr ? name : "";
    }

    // Polls at once, then after each pause, 20 times in all.
    bool waitUntilInstalled() {
        // The logged figure is poll times 100, so a key found on the third poll logs 300 ms. A
        // pause follows each failed poll, the last one included.
        for (int poll = 1; poll <= kInstallPolls; ++poll) {
            if (surface->isApplicationInstalled(appKey.c_str())) {
                logConcat(LogLevel::Info, "manifest ready after ", poll * kPollInterval.count(), "ms");
                return true;
            }
            pause();
        }
        return false;
    }

    // A sleep may end early; the pause lasts until the steady clock has moved on by the whole interval.
    void pause() {
        // The loop sleeps only for what remains: if a sleep returns after 60 ms, the next one asks
        // for 40 ms, and the loop ends once now reaches until.
        const common::IClock::TimePoint until = clock.now() + kPollInterval;
        for (auto now = clock.now(); now < until; now = clock.now()) {
            clock.sleepFor(until - now);
        }
    }

    IVRApplicationsSurface* surface;
    std::string appKey;
    std::wstring manifestPath;
    std::string lastError;
    common::IClock& clock;
};

class StubManifestRegistrar final : public IManifestRegistrar {
public:
    ManifestResult registerManifest() override { return ManifestResult::Unavailable; }
    ManifestResult unregisterManifest() override { return ManifestResult::Unavailable; }
    ManifestResult ensureRegistered() override { return ManifestResult::Unavailable; }
    std::string getLastError() const override { return "OpenVR not available at build time"; }
};

}  // namespace

// Resolves the path once, at construction; the registrar keeps that path and the surface pointer
// for its whole life.
std::unique_ptr<IManifestRegistrar> createManifestRegistrar(IVRApplicationsSurface& surface,
                                                            IModulePathSeam& modulePath, common::IClock& clock) {
    std::wstring path = resolveManifestPath(modulePath);
    if (path.empty()) {
        logMessage(LogLevel::Error, "createManifestRegistrar: manifest path resolution failed; returning stub");
        return std::make_unique<StubManifestRegistrar>();
    }
    // Stores only the surface's address, so the surface must outlive the returned registrar.
    return std::make_unique<ManifestRegistrarImpl>(&surface, "quorvanta.ravelt", std::move(path), clock);
}

}  // namespace ravelt::steamvr
