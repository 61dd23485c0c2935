#pragma once
// A copy of the real ravelt_app.exe with its manifest in a scratch folder, as
// installed, optionally beside the fake openvr_api.dll and its control file.

#include "tests/apps/ProgramRun.h"

#include "common/Utf8.h"
#include "tests/fakes/openvr_api/FakeOpenVRScript.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace ravelt::tests {

class InstalledProgram : public testing::Test {
protected:
    InstalledProgram() {
        std::filesystem::copy_file(RAVELT_APP_EXE, folder / "ravelt_app.exe");
        std::filesystem::copy_file(RAVELT_APP_MANIFEST, folder / "app.vrmanifest");
    }

    // The fake runtime beside the program, as the OpenVR SDK's library would be.
    void withFakeRuntime(const FakeOpenVRScript& script) {
        std::filesystem::copy_file(RAVELT_FAKE_OPENVR_DLL, folder / "openvr_api.dll");
        writeFile(folder / "control.json", controlText(script));
    }

    // A new script for a runtime that is already in use: the file is replaced
    // whole, since the library may read it at any moment.
    void replaceScript(const FakeOpenVRScript& script) {
        writeFile(folder / "control.json.next", controlText(script));
        // Refused while the library has the old file open.
        ASSERT_TRUE(waitUntil([&] {
            return MoveFileExW((folder / "control.json.next").c_str(), (folder / "control.json").c_str(),
                               MOVEFILE_REPLACE_EXISTING) != FALSE;
        }));
    }

    std::filesystem::path program() const { return folder / "ravelt_app.exe"; }
    ProgramRun run(const std::wstring& arguments) { return runProgram(program(), arguments); }

    std::vector<std::string> runtimeCalls() const {
        std::vector<std::string> lines;
        std::istringstream text(readFile(folder / "calls.txt"));
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }

    std::string manifestPath() const { return core::toUtf8((folder / "app.vrmanifest").wstring()); }

    ScratchDirectory folder;
    ScopedEnvironment control{L"RAVELT_FAKE_OPENVR_CONTROL", (folder / "control.json").wstring()};

private:
    std::string controlText(FakeOpenVRScript script) const {
        script.recordFile = core::toUtf8((folder / "calls.txt").wstring());
        return nlohmann::json(script).dump();
    }
};

}  // namespace ravelt::tests
