/*
 * Holds one scripted OpenVR runtime behind a single mutex that every call takes before it reads
 * the script or appends to the record list, so calls from any thread land in one ordered list.
 * Init and shutdown first pass an InsideInitOrShutdown guard, which counts callers with an atomic
 * outside the mutex to catch overlap. The connection is an id counter. A successful init only
 * marks it connected, while a shutdown, a failed init or reset move it on. Each per-interface call
 * checks its owner id against it through isLive.
 */
#include "tests/fakes/openvr_api/FakeOpenVRRuntime.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace ravelt::tests {
namespace {

// These are the only versions getGenericInterface hands out, and the System one is the only
// version isInterfaceVersionValid can refuse.
constexpr const char* kSystemVersion = "IVRSystem_022";
constexpr const char* kApplicationsVersion = "IVRApplications_007";

// Null arguments are recorded as the word null, so the records show them.
std::string text(const char* value) { return value != nullptr ? value : "null"; }

std::string flag(bool value) { return value ? "true" : "false"; }

}  // namespace

// Counts the threads between entry and exit of init and shutdown; the client
// must never let two of them be there at once.
class FakeOpenVRRuntime::InsideInitOrShutdown {
public:
    InsideInitOrShutdown(FakeOpenVRRuntime& runtime, const char* call) : owner(runtime) {
        // fetch_add returns the count from before this thread joined, so any non-zero value means
        // another thread is inside right now; the mutex is taken only to write the record.
        if (owner.threadsInsideInitOrShutdown.fetch_add(1) != 0) {
            std::lock_guard guard(owner.mutex);
            owner.record(std::string("VIOLATION: two threads inside init or shutdown at once, in ") + call);
        }
        // The hold is read under the mutex but slept outside it, with the count still raised, so a
        // second thread is not held back by the lock and can reach the counter during the window.
        int holdMs = 0;
        {
            std::lock_guard guard(owner.mutex);
            holdMs = owner.script.holdInsideInitMs;
        }
        if (holdMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
        }
    }
    // Runs when the caller's scope ends, after the caller's later-declared lock_guard has already
    // released the mutex.
    ~InsideInitOrShutdown() { owner.threadsInsideInitOrShutdown.fetch_sub(1); }
    InsideInitOrShutdown(const InsideInitOrShutdown&) = delete;
    InsideInitOrShutdown& operator=(const InsideInitOrShutdown&) = delete;

private:
    FakeOpenVRRuntime& owner;
};

FakeOpenVRRuntime::FakeOpenVRRuntime(InterfaceMaker maker, RecordSink sink)
    : makeInterface(std::move(maker)), recordSink(std::move(sink)) {}

// Ending the connection moves its id on, so interfaces handed out before reset record violations
// if used. The event queue and the IsApplicationInstalled count start over.
void FakeOpenVRRuntime::reset(const FakeOpenVRScript& newScript) {
    std::lock_guard guard(mutex);
    script = newScript;
    records.clear();
    nextEvent = 0;
    installedCalls = 0;
    endEveryConnection();
}

std::vector<std::string> FakeOpenVRRuntime::calls() const {
    std::lock_guard guard(mutex);
    return records;
}

std::uint32_t FakeOpenVRRuntime::initInternal2(vr::EVRInitError* error, std::int32_t type, const char* startupInfo) {
    // The guard is built before the lock because its constructor takes the same non-recursive
    // mutex.
    InsideInitOrShutdown inside(*this, "VR_InitInternal2");
    std::lock_guard guard(mutex);
    record("VR_InitInternal2(" + std::to_string(type) + ", " + text(startupInfo) + ")");
    std::int32_t result = script.initError;
    // A non-zero initError wins whatever runtimeInstalled says. With initError 0 and
    // runtimeInstalled false the result is InstallationNotFound, and 0 is returned.
    if (result == 0 && !script.runtimeInstalled) {
        result = vr::VRInitError_Init_InstallationNotFound;
    }
    if (error != nullptr) {
        *error = static_cast<vr::EVRInitError>(result);
    }
    if (result != 0) {
        // A failed init unloads the runtime's client library: every connection ends.
        endEveryConnection();
        return 0;
    }
    // Success leaves the connection id unchanged, so two inits without a shutdown share it and
    // both sets of interfaces stay live. A fresh runtime's first init returns token 1.
    connected = true;
    return ++token;
}

void FakeOpenVRRuntime::shutdownInternal() {
    InsideInitOrShutdown inside(*this, "VR_ShutdownInternal");
    std::lock_guard guard(mutex);
    record("VR_ShutdownInternal()");
    endEveryConnection();
    // Shutdown moves the token too: after an init returns 1 and a shutdown follows, getInitToken
    // reports 2 and the next init returns 3.
    ++token;
}

bool FakeOpenVRRuntime::isHmdPresent() {
    std::lock_guard guard(mutex);
    record("VR_IsHmdPresent()");
    return script.hmdPresent;
}

bool FakeOpenVRRuntime::isRuntimeInstalled() {
    std::lock_guard guard(mutex);
    record("VR_IsRuntimeInstalled()");
    return script.runtimeInstalled;
}

const char* FakeOpenVRRuntime::initErrorDescription(vr::EVRInitError error) {
    std::lock_guard guard(mutex);
    record("VR_GetVRInitErrorAsEnglishDescription(" + std::to_string(error) + ")");
    return keep("fake description of init error " + std::to_string(error));
}

void* FakeOpenVRRuntime::getGenericInterface(const char* version, vr::EVRInitError* error) {
    // A unique_lock, so the lock can be dropped before the maker runs.
    std::unique_lock guard(mutex);
    record("VR_GetGenericInterface(" + text(version) + ")");
    vr::EVRInitError result = vr::VRInitError_None;
    void* found = nullptr;
    // The id is read while locked, which binds the new interface to the connection that passed the
    // check.
    const std::uint64_t current = connection;
    if (!connected) {
        result = vr::VRInitError_Init_NotInitialized;
    } else if (version != nullptr && std::strcmp(version, kSystemVersion) == 0 && script.provideSystem) {
        guard.unlock();
        found = makeInterface(FakeInterfaceKind::System, current);
    } else if (version != nullptr && std::strcmp(version, kApplicationsVersion) == 0) {
        guard.unlock();
        found = makeInterface(FakeInterfaceKind::Applications, current);
    } else {
        result = vr::VRInitError_Init_InterfaceNotFound;
    }
    if (error != nullptr) {
        *error = result;
    }
    return found;
}

bool FakeOpenVRRuntime::isInterfaceVersionValid(const char* version) {
    std::lock_guard guard(mutex);
    record("VR_IsInterfaceVersionValid(" + text(version) + ")");
    const bool isSystem = version != nullptr && std::strcmp(version, kSystemVersion) == 0;
    // While connected, any version other than the System one counts as valid, null included.
    return connected && (!isSystem || script.systemVersionValid);
}

std::uint32_t FakeOpenVRRuntime::getInitToken() {
    std::lock_guard guard(mutex);
    record("VR_GetInitToken()");
    return token;
}

bool FakeOpenVRRuntime::pollNextEvent(std::uint64_t owner, vr::VREvent_t* event, std::uint32_t eventSize) {
    std::lock_guard guard(mutex);
    record("IVRSystem::PollNextEvent(" + std::to_string(eventSize) + ")");
    if (!isLive(owner, "IVRSystem::PollNextEvent")) {
        return false;
    }
    if (eventSize != sizeof(vr::VREvent_t)) {
        record("VIOLATION: PollNextEvent with an event size of " + std::to_string(eventSize));
        return false;
    }
    // Events are consumed once across all connections, and only reset rewinds them. With events
    // {A, B}, the first two polls yield A then B, and every later poll returns false.
    if (nextEvent >= script.events.size()) {
        return false;
    }
    *event = vr::VREvent_t{};
    event->eventType = script.events[nextEvent++];
    return true;
}

void FakeOpenVRRuntime::acknowledgeQuitExiting(std::uint64_t owner) {
    std::lock_guard guard(mutex);
    record("IVRSystem::AcknowledgeQuit_Exiting()");
    isLive(owner, "IVRSystem::AcknowledgeQuit_Exiting");
}

std::int32_t FakeOpenVRRuntime::addApplicationManifest(std::uint64_t owner, const char* path, bool temporary) {
    std::lock_guard guard(mutex);
    record("IVRApplications::AddApplicationManifest(" + text(path) + ", " + flag(temporary) + ")");
    return isLive(owner, "IVRApplications::AddApplicationManifest") ? script.addManifestError
                                                                     : vr::VRApplicationError_IPCFailed;
}

std::int32_t FakeOpenVRRuntime::removeApplicationManifest(std::uint64_t owner, const char* path) {
    std::lock_guard guard(mutex);
    record("IVRApplications::RemoveApplicationManifest(" + text(path) + ")");
    return isLive(owner, "IVRApplications::RemoveApplicationManifest") ? script.removeManifestError
                                                                        : vr::VRApplicationError_IPCFailed;
}

bool FakeOpenVRRuntime::isApplicationInstalled(std::uint64_t owner, const char* appKey) {
    std::lock_guard guard(mutex);
    record("IVRApplications::IsApplicationInstalled(" + text(appKey) + ")");
    if (!isLive(owner, "IVRApplications::IsApplicationInstalled")) {
        return false;
    }
    // Only live calls are counted. With installedFromCall 3, the first two answer false and the
    // third and later ones true. A value of 0 keeps the answer false.
    ++installedCalls;
    return script.installedFromCall > 0 && installedCalls >= script.installedFromCall;
}

std::int32_t FakeOpenVRRuntime::setApplicationAutoLaunch(std::uint64_t owner, const char* appKey, bool autoLaunch) {
    std::lock_guard guard(mutex);
    record("IVRApplications::SetApplicationAutoLaunch(" + text(appKey) + ", " + flag(autoLaunch) + ")");
    return isLive(owner, "IVRApplications::SetApplicationAutoLaunch") ? script.autoLaunchError
                                                                       : vr::VRApplicationError_IPCFailed;
}

const char* FakeOpenVRRuntime::applicationsErrorName(std::uint64_t owner, std::int32_t error) {
    std::lock_guard guard(mutex);
    record("IVRApplications::GetApplicationsErrorNameFromEnum(" + std::to_string(error) + ")");
    // The name is returned even on a dead connection; the check only records a violation.
    isLive(owner, "IVRApplications::GetApplicationsErrorNameFromEnum");
    return keep("fake name of application error " + std::to_string(error));
}

void FakeOpenVRRuntime::unusedEntry(const std::string& name) {
    // Takes no lock, so it works from any thread. The flush puts the message out before abort,
    // which need not flush streams.
    std::fprintf(stderr, "fake OpenVR runtime: %s was called, which the client must never use\n", name.c_str());
    std::fflush(stderr);
    std::abort();
}

// Callers must hold the mutex, and the sink is also called under it.
void FakeOpenVRRuntime::record(const std::string& line) {
    records.push_back(line);
    if (recordSink) {
        recordSink(line);
    }
}

void FakeOpenVRRuntime::endEveryConnection() {
    // Only a live connection moves the id on: connected at id 1, two shutdowns leave it at 2.
    if (connected) {
        connected = false;
        ++connection;
    }
}

bool FakeOpenVRRuntime::isLive(std::uint64_t owner, const char* call) {
    // An interface is live only while connected, and only if it was made under the current id.
    if (connected && owner == connection) {
        return true;
    }
    record(std::string("VIOLATION: ") + call + " on an interface whose connection has ended");
    return false;
}

// Texts handed out stay valid for the runtime's life, as the real one's do.
const char* FakeOpenVRRuntime::keep(const std::string& value) { return texts.try_emplace(value, value).first->second.c_str(); }

}  // namespace ravelt::tests
