/*
 * Tests the binding documents. applyDashboardLasermouseBindings edits a parsed document so that
 * "bindings" is an object holding the three head-button entries. It keeps other action sets,
 * erases the legacy marker and sets the current marker to true, and applying it twice gives the
 * same result as once. The marker checks count only a top-level boolean true. The builders derive
 * names and file names from the controller type.
 */
#include "bindings/BindingDocuments.h"

#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <string>

namespace ravelt::bindings {
namespace {

using nlohmann::json;

// The three head-button entries as they must stand under "bindings".
json headButtonEntries() {
    // All three action sets bind the headset's system button. The secondary set has an empty poses
    // list.
    return json::parse(R"({
        "/actions/lasermouse": {
            "poses": [{"output": "/actions/lasermouse/in/Pointer", "path": "/user/head/pose/raw"}],
            "sources": [{"inputs": {"click": {"output": "/actions/lasermouse/in/LeftClick"}},
                         "mode": "button", "path": "/user/head/input/system"}]},
        "/actions/lasermouse_secondary": {
            "poses": [],
            "sources": [{"inputs": {"click": {"output": "/actions/lasermouse_secondary/in/SwitchLaserHand"}},
                         "mode": "button", "path": "/user/head/input/system"}]},
        "/actions/system": {
            "sources": [{"inputs": {"double": {"output": "/actions/system/in/ToggleRoomView"},
                                    "single": {"output": "/actions/system/in/ToggleDashboard"}},
                         "mode": "complex_button", "path": "/user/head/input/system"}]}
    })");
}

json withEntries(json bindings) {
    // update copies each top-level key, replacing an entry with the same name whole. The result is
    // the kept action sets plus the three head-button entries.
    bindings.update(headButtonEntries());
    return bindings;
}

struct EditCase {
    std::string name;
    std::string before;
    json after;
};

class ApplyDashboardLasermouseBindings : public ::testing::TestWithParam<EditCase> {};

TEST_P(ApplyDashboardLasermouseBindings, EditsTheDocument) {
    const EditCase& c = GetParam();
    json document = json::parse(c.before);
    applyDashboardLasermouseBindings(document);
    // nlohmann::json compares objects by key and value, so key order in the expected documents
    // does not matter.
    EXPECT_EQ(document, c.after) << document.dump(2);
    applyDashboardLasermouseBindings(document);
    // The second application must change nothing.
    EXPECT_EQ(document, c.after) << "a second edit changed the document";
}

// This is the "/actions/mirror" set from OtherActionSetsKept, which must come through unchanged.
const json kOtherSet = {{"sources", json::array({{{"mode", "button"}, {"path", "/user/hand/left/input/a"}}})}};

INSTANTIATE_TEST_SUITE_P(
    Documents, ApplyDashboardLasermouseBindings,
    ::testing::Values(
        EditCase{"NoBindings", R"({"name": "x"})",
                 {{"name", "x"}, {"bindings", headButtonEntries()}, {"ravelt_patched_v2", true}}},
        EditCase{"BindingsArrayDropped", R"({"bindings": [1, 2]})",
                 {{"bindings", headButtonEntries()}, {"ravelt_patched_v2", true}}},
        EditCase{"BindingsStringDropped", R"({"bindings": "none"})",
                 {{"bindings", headButtonEntries()}, {"ravelt_patched_v2", true}}},
        EditCase{"OtherActionSetsKept",
                 R"({"bindings": {"/actions/mirror": {"sources": [{"mode": "button", "path": "/user/hand/left/input/a"}]}}})",
                 {{"bindings", withEntries({{"/actions/mirror", kOtherSet}})}, {"ravelt_patched_v2", true}}},
        EditCase{"SystemEntryReplacedWhole",
                 R"({"bindings": {"/actions/system": {"sources": [{"mode": "button", "path": "/user/hand/left/input/system"},
                                                                   {"mode": "button", "path": "/user/hand/right/input/system"}],
                                                      "poses": []}}})",
                 {{"bindings", headButtonEntries()}, {"ravelt_patched_v2", true}}},
        EditCase{"LegacyMarkerErased", R"({"ravelt_patched_v1": true, "bindings": {}})",
                 {{"bindings", headButtonEntries()}, {"ravelt_patched_v2", true}}},
        EditCase{"LegacyMarkerOfAnyTypeErased", R"({"ravelt_patched_v1": "yes"})",
                 {{"bindings", headButtonEntries()}, {"ravelt_patched_v2", true}}},
        EditCase{"FalseCurrentMarkerSetTrue", R"({"ravelt_patched_v2": false})",
                 {{"bindings", headButtonEntries()}, {"ravelt_patched_v2", true}}},
        EditCase{"NullBecomesObject", "null", {{"bindings", headButtonEntries()}, {"ravelt_patched_v2", true}}}),
    tests::CaseName());

struct MarkerCase {
    std::string name;
    std::string document;
    bool current;
    bool legacy;
};

class PatchMarkers : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(PatchMarkers, CountOnlyTopLevelBooleanTrue) {
    const MarkerCase& c = GetParam();
    const json document = json::parse(c.document);
    EXPECT_EQ(hasCurrentMarker(document), c.current);
    EXPECT_EQ(hasLegacyMarker(document), c.legacy);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, PatchMarkers,
    ::testing::Values(MarkerCase{"CurrentTrue", R"({"ravelt_patched_v2": true})", true, false},
                      MarkerCase{"LegacyTrue", R"({"ravelt_patched_v1": true})", false, true},
                      MarkerCase{"Both", R"({"ravelt_patched_v1": true, "ravelt_patched_v2": true})", true, true},
                      MarkerCase{"False", R"({"ravelt_patched_v1": false, "ravelt_patched_v2": false})", false, false},
                      MarkerCase{"StringTrue", R"({"ravelt_patched_v1": "true", "ravelt_patched_v2": "true"})", false,
                                 false},
                      MarkerCase{"NumberOne", R"({"ravelt_patched_v1": 1, "ravelt_patched_v2": 1})", false, false},
                      MarkerCase{"Nested", R"({"bindings": {"ravelt_patched_v1": true, "ravelt_patched_v2": true}})",
                                 false, false},
                      MarkerCase{"TopLevelArray", R"([{"ravelt_patched_v1": true, "ravelt_patched_v2": true}])", false,
                                 false},
                      MarkerCase{"Null", "null", false, false}),
    tests::CaseName());

TEST(ControllerTypeDocuments, NameAndFilesFollowTheControllerType) {
    const json bindings = buildCompositorBindings("lighthouse_hmd");
    // The controller type appears in parentheses in the name, and the bindings match the edited
    // documents' entries.
    EXPECT_EQ(bindings["name"], "Ravelt HMD dashboard bindings (lighthouse_hmd)");
    EXPECT_EQ(bindings["bindings"], headButtonEntries());
    EXPECT_EQ(compositorBindingsFileName("lighthouse_hmd"), "vrcompositor_bindings_lighthouse_hmd.json");
    EXPECT_EQ(inputProfileFileName("lighthouse_hmd"), "lighthouse_hmd_profile.json");
    const json profile = buildInputProfile("lighthouse_hmd");
    // The profile's first default binding names the compositor bindings file, which ties the two
    // documents together.
    EXPECT_EQ(profile["default_bindings"][0]["binding_url"], compositorBindingsFileName("lighthouse_hmd"));
}

TEST(ControllerTypeDocuments, TypeIsUsedVerbatim) {
    // Quotes and non-ASCII characters pass through unchanged into the JSON field and the file
    // name.
    const std::string type = "odd \"type\" é";
    EXPECT_EQ(buildCompositorBindings(type)["controller_type"], type);
    EXPECT_EQ(buildInputProfile(type)["controller_type"], type);
    EXPECT_EQ(inputProfileFileName(type), type + "_profile.json");
}

}  // namespace
}  // namespace ravelt::bindings
