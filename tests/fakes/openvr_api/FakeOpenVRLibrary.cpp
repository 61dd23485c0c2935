// The fake openvr_api.dll: the library's C exports over the scripted runtime,
// with interface objects whose vtables are laid out by slot number, so that a
// slot-order mistake in the client's own declarations calls the wrong entry.
// The script comes from the control file named by RAVELT_FAKE_OPENVR_CONTROL
// and is taken in again whenever that file changes.

#include "common/Utf8.h"
#include "tests/fakes/openvr_api/FakeOpenVRRuntime.h"

#include <windows.h>

#include <array>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>

namespace ravelt::tests {
namespace {

using Slot = void (*)();

// What the client sees through an interface pointer: the vtable pointer first, where a C++ object
// with virtual functions keeps it, then the connection that each call is passed to the runtime
// with.
struct RawInterface {
    const Slot* vtable;
    std::uint64_t connection;
};

// Declared ahead so that the slot functions can reach the single library object defined further
// down.
FakeOpenVRRuntime& runtime();

// Entries of the runtime's vtables: the client passes its object pointer first.
bool pollNextEvent(RawInterface* self, vr::VREvent_t* event, std::uint32_t eventSize) {
    // Passes its object's connection, so the runtime answers for the session that handed out this
    // interface.
    return runtime().pollNextEvent(self->connection, event, eventSize);
}
void acknowledgeQuitExiting(RawInterface* self) { runtime().acknowledgeQuitExiting(self->connection); }
std::int32_t addApplicationManifest(RawInterface* self, const char* path, bool temporary) {
    return runtime().addApplicationManifest(self->connection, path, temporary);
}
std::int32_t removeApplicationManifest(RawInterface* self, const char* path) {
    return runtime().removeApplicationManifest(self->connection, path);
}
bool isApplicationInstalled(RawInterface* self, const char* appKey) {
    return runtime().isApplicationInstalled(self->connection, appKey);
}
const char* applicationsErrorName(RawInterface* self, std::int32_t error) {
    return runtime().applicationsErrorName(self->connection, error);
}
std::int32_t setApplicationAutoLaunch(RawInterface* self, const char* appKey, bool autoLaunch) {
    return runtime().setApplicationAutoLaunch(self->connection, appKey, autoLaunch);
}

// One separate function per slot index, so a call through a slot the client should not use reports
// its interface and slot number.
template <FakeInterfaceKind Kind, std::size_t Index>
void unusedSlot() {
    FakeOpenVRRuntime::unusedEntry(std::string(Kind == FakeInterfaceKind::System ? "IVRSystem" : "IVRApplications") +
                                   " slot " + std::to_string(Index));
}

// Expands to one function pointer per index: make_index_sequence<46> gives slots 0 to 45.
template <FakeInterfaceKind Kind, std::size_t... Index>
std::array<Slot, sizeof...(Index)> unusedSlots(std::index_sequence<Index...>) {
    return {&unusedSlot<Kind, Index>...};
}

template <typename Function>
Slot slot(Function* function) {
    // The entries have different signatures; they are stored as one pointer type and called
    // through the client's own declaration of each slot.
    return reinterpret_cast<Slot>(function);
}

// IVRSystem_022: 46 slots, of which the client calls 29 and 43.
std::array<Slot, 46> systemTable() {
    // Every slot starts as a reporting stub, and the used slots are then overwritten.
    auto table = unusedSlots<FakeInterfaceKind::System>(std::make_index_sequence<46>());
    table[29] = slot(&pollNextEvent);
    table[43] = slot(&acknowledgeQuitExiting);
    return table;
}

// IVRApplications_007: 30 slots, of which the client calls 0, 1, 2, 13 and 17.
std::array<Slot, 30> applicationsTable() {
    // Same pattern: 30 stubs, with five of them replaced.
    auto table = unusedSlots<FakeInterfaceKind::Applications>(std::make_index_sequence<30>());
    table[0] = slot(&addApplicationManifest);
    table[1] = slot(&removeApplicationManifest);
    table[2] = slot(&isApplicationInstalled);
    table[13] = slot(&applicationsErrorName);
    table[17] = slot(&setApplicationAutoLaunch);
    return table;
}

std::filesystem::path pathFromUtf8(const std::string& text) {
    return std::filesystem::path(core::fromUtf8(text).value_or(std::wstring()));
}

class ScriptedLibrary {
public:
    ScriptedLibrary()
        : model([this](FakeInterfaceKind kind, std::uint64_t connection) { return makeInterface(kind, connection); },
                [this](const std::string& line) { appendRecord(line); }) {}

    FakeOpenVRRuntime& synced() {
        const std::string control = readControlFile();
        std::lock_guard guard(syncMutex);
        // Only a non-empty control text that differs from the last one resets the model. A missing
        // or unreadable file, or an unchanged text, leaves the current script running.
        if (!control.empty() && control != lastControl) {
            lastControl = control;
            const FakeOpenVRScript script = nlohmann::json::parse(control).get<FakeOpenVRScript>();
            {
                // The record path is swapped and the file emptied under recordMutex, so
                // appendRecord on another thread writes either to the old file or to the emptied
                // one.
                std::lock_guard recordGuard(recordMutex);
                recordPath = pathFromUtf8(script.recordFile);
                std::ofstream truncate(recordPath, std::ios::binary | std::ios::trunc);
            }
            // Reset comes after truncation, so the new script's records start in an empty file.
            model.reset(script);
        }
        return model;
    }

private:
    static std::string readControlFile() {
        wchar_t path[MAX_PATH + 1] = {};
        const DWORD length = GetEnvironmentVariableW(L"RAVELT_FAKE_OPENVR_CONTROL", path, MAX_PATH + 1);
        // Zero means the variable is unset, and a result above the buffer size is the length a
        // longer value would need; both give no control text.
        if (length == 0 || length > MAX_PATH) {
            return {};
        }
        std::ifstream in(std::filesystem::path(path), std::ios::binary);
        // The whole file as bytes, or empty when it cannot be opened.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Called by the runtime whenever it hands out an interface; the object points at the shared
    // table for its kind.
    void* makeInterface(FakeInterfaceKind kind, std::uint64_t connection) {
        std::lock_guard guard(objectsMutex);
        const Slot* table = kind == FakeInterfaceKind::System ? systemSlots.data() : applicationsSlots.data();
        // emplace_back on a deque leaves existing elements where they are, so pointers handed out
        // earlier stay valid.
        return &objects.emplace_back(RawInterface{table, connection});
    }

    void appendRecord(const std::string& line) {
        std::lock_guard guard(recordMutex);
        // Stays empty until a script names a record file; lines written before then are dropped.
        if (!recordPath.empty()) {
            std::ofstream out(recordPath, std::ios::binary | std::ios::app);
            out << line << '\n';
        }
    }

    // Built once per library. Every object points into these arrays, and they are declared before
    // objects, so they are destroyed after it.
    const std::array<Slot, 46> systemSlots = systemTable();
    const std::array<Slot, 30> applicationsSlots = applicationsTable();
    std::mutex objectsMutex;
    // Never shrinks: a client holding a dead interface reaches the recorded violation.
    std::deque<RawInterface> objects;
    std::mutex recordMutex;
    std::filesystem::path recordPath;
    std::mutex syncMutex;
    std::string lastControl;
    FakeOpenVRRuntime model;
};

FakeOpenVRRuntime& runtime() {
    // Built on the first call; a function-local static is initialised only once, even with
    // threads. Every export goes through synced, so each call rereads the control file.
    static ScriptedLibrary library;
    return library.synced();
}

}  // namespace
}  // namespace ravelt::tests

using ravelt::tests::FakeOpenVRRuntime;
using ravelt::tests::runtime;

// extern "C" keeps the names undecorated, so the client finds each export by its plain name.
#define RAVELT_FAKE_EXPORT extern "C" __declspec(dllexport)

RAVELT_FAKE_EXPORT std::uint32_t VR_InitInternal2(vr::EVRInitError* error, vr::EVRApplicationType type,
                                                  const char* startupInfo) {
    // Like every export here, it forwards to the runtime after syncing with the control file.
    return runtime().initInternal2(error, type, startupInfo);
}
RAVELT_FAKE_EXPORT void VR_ShutdownInternal() { runtime().shutdownInternal(); }
RAVELT_FAKE_EXPORT bool VR_IsHmdPresent() { return runtime().isHmdPresent(); }
RAVELT_FAKE_EXPORT bool VR_IsRuntimeInstalled() { return runtime().isRuntimeInstalled(); }
RAVELT_FAKE_EXPORT const char* VR_GetVRInitErrorAsEnglishDescription(vr::EVRInitError error) {
    return runtime().initErrorDescription(error);
}
RAVELT_FAKE_EXPORT void* VR_GetGenericInterface(const char* version, vr::EVRInitError* error) {
    return runtime().getGenericInterface(version, error);
}
RAVELT_FAKE_EXPORT bool VR_IsInterfaceVersionValid(const char* version) {
    return runtime().isInterfaceVersionValid(version);
}
RAVELT_FAKE_EXPORT std::uint32_t VR_GetInitToken() { return runtime().getInitToken(); }

// Exports of the real library that the client must not use.
RAVELT_FAKE_EXPORT std::uint32_t VR_InitInternal(vr::EVRInitError*, vr::EVRApplicationType) {
    // Like the exports below, it only reports its own name through unusedEntry.
    FakeOpenVRRuntime::unusedEntry("VR_InitInternal");
}
RAVELT_FAKE_EXPORT bool VR_GetRuntimePath(char*, std::uint32_t, std::uint32_t*) {
    FakeOpenVRRuntime::unusedEntry("VR_GetRuntimePath");
}
RAVELT_FAKE_EXPORT const char* VR_RuntimePath() { FakeOpenVRRuntime::unusedEntry("VR_RuntimePath"); }
RAVELT_FAKE_EXPORT const char* VR_GetVRInitErrorAsSymbol(vr::EVRInitError) {
    FakeOpenVRRuntime::unusedEntry("VR_GetVRInitErrorAsSymbol");
}
RAVELT_FAKE_EXPORT const char* VR_GetStringForHmdError(vr::EVRInitError) {
    FakeOpenVRRuntime::unusedEntry("VR_GetStringForHmdError");
}
