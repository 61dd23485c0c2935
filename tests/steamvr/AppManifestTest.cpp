#include <nlohmann/json.hpp>

#include "tests/support/FileBytes.h"
#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>

namespace ravelt::steamvr {
namespace {

// The registrar waits for this key, and SteamVR starts the program from the
// manifest's own folder, hidden, and switches auto-launch on only for overlays.
TEST(AppManifestTest, DeclaresTheRegisteredKeyAndStartsTheProgramBesideItHidden) {
    const nlohmann::json manifest = nlohmann::json::parse(tests::readFile(RAVELT_APP_MANIFEST));

    ASSERT_EQ(manifest.at("applications").size(), 1u);
    const nlohmann::json& application = manifest.at("applications").at(0);
    EXPECT_EQ(application.at("app_key"), "quorvanta.ravelt");
    EXPECT_EQ(application.at("launch_type"), "binary");
    EXPECT_EQ(application.at("binary_path_windows"), "ravelt_app.exe");
    EXPECT_EQ(application.at("arguments"), "--minimized");
    EXPECT_EQ(application.at("is_dashboard_overlay"), true);
}

}  // namespace
}  // namespace ravelt::steamvr
