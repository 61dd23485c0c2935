// The scripted runtime behind the fake openvr_api.dll that sits beside the test
// program, reached through the program's real client: the library loaded from
// the executable's folder, the process-wide client and the SDK-style calls.
#include "tests/support/FileBytes.h"
#include "tests/steamvr/OpenVRHarness.h"

#include "common/Utf8.h"
#include "steamvr/win/ProcessOpenVR.h"
#include "tests/support/ScratchDirectory.h"

#include <windows.h>

#include <sstream>

namespace ravelt::tests {
namespace {

constexpr const wchar_t* kControlVariable = L"RAVELT_FAKE_OPENVR_CONTROL";

class FakeDllHarness final : public OpenVRHarness {
public:
    FakeDllHarness() {
        SetEnvironmentVariableW(kControlVariable, (scratch / "control.json").c_str());
        setScript({});
    }
    ~FakeDllHarness() override { SetEnvironmentVariableW(kControlVariable, nullptr); }

    void setScript(const FakeOpenVRScript& script) override {
        FakeOpenVRScript withRecord = script;
        withRecord.recordFile = core::toUtf8((scratch / "calls.txt").wstring());
        nlohmann::json control = withRecord;
        // Makes the file differ from the last one even when the script does not, so the library starts over.
        control["generation"] = ++generation;
        writeFile(scratch / "control.json", control.dump());
    }

    std::vector<std::string> calls() const override {
        std::vector<std::string> lines;
        std::istringstream text(readFile(scratch / "calls.txt"));
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }

    steamvr::OpenVRClient& client() override { return steamvr::processOpenVRClient(); }
    std::unique_ptr<steamvr::IVRInput> createInput() override { return steamvr::createVRInput(); }

    vr::EVRInitError initOther(vr::EVRApplicationType type) override {
        vr::EVRInitError error = vr::VRInitError_None;
        vr::VR_Init(&error, type);
        return error;
    }
    void shutdownOther() override { vr::VR_Shutdown(); }

private:
    ScratchDirectory scratch;
    int generation = 0;
};

}  // namespace

std::unique_ptr<OpenVRHarness> makeFakeDllHarness() { return std::make_unique<FakeDllHarness>(); }

}  // namespace ravelt::tests
