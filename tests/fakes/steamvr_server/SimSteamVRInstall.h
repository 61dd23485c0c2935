#pragma once
// A SteamVR installation as the driver's bindings patch finds it: a temporary
// tree with openvr/openvrpaths.vrpath naming a runtime whose resources/config
// holds a generic-headset bindings file, and LOCALAPPDATA pointing at the tree
// for as long as the object lives.

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchDirectory.h"

#include <filesystem>
#include <optional>
#include <string>

namespace ravelt::tests::sim {

class SimSteamVRInstall {
public:
    enum class Layout { Complete, WithoutPathsFile };

    explicit SimSteamVRInstall(Layout layout = Layout::Complete);
    SimSteamVRInstall(const SimSteamVRInstall&) = delete;
    SimSteamVRInstall& operator=(const SimSteamVRInstall&) = delete;

    const std::filesystem::path& getLocalAppData() const { return scratch.path(); }
    std::filesystem::path getConfigDir() const;
    std::filesystem::path getGenericBindingsPath() const;

private:
    ScratchDirectory scratch;
    // Declared after the tree, so LOCALAPPDATA is put back before the tree is removed.
    std::optional<ScopedEnvironment> localAppData;
};

}  // namespace ravelt::tests::sim
