#pragma once
// A scratch SteamVR config folder with the patcher's files named, and the
// log lines that mention them.

#include "bindings/BindingDocuments.h"
#include "common/PathText.h"
#include "tests/bindings/GoldenFiles.h"
#include "tests/bindings/LogRecorder.h"
#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace ravelt::bindings::testing {

class ConfigFolder : public ::testing::Test {
protected:
    // "<before><path><after>\n", the shape of most of the patcher's lines.
    static std::string line(const std::string& before, const std::filesystem::path& path,
                            const std::string& after = "") {
        return before + common::pathText(path) + after + "\n";
    }

    static std::string compositorBindingsGolden() {
        return std::string(kCompositorBindingsHead) + kLasermouseEntriesGolden + kSystemEntryGolden +
               kCompositorBindingsTail;
    }

    tests::ScratchDirectory dir;
    std::filesystem::path generic = dir / "vrcompositor_bindings_generic_hmd.json";
    std::filesystem::path backup = dir / "vrcompositor_bindings_generic_hmd.json.ravelt_backup";
    std::filesystem::path bindingsFile = dir / "vrcompositor_bindings_lighthouse_hmd.json";
    std::filesystem::path profileFile = dir / "lighthouse_hmd_profile.json";
    LogRecorder log;
};

}  // namespace ravelt::bindings::testing
