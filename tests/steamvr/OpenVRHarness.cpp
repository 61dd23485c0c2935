/*
 * Provides the in-process harness, which runs an OpenVRClient directly over InProcessOpenVRApi and
 * its scripted fake runtime, along with helpers that read the runtime's call log.
 */
#include "tests/steamvr/OpenVRHarness.h"

#include "steamvr/OpenVRInput.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/openvr_api/InProcessOpenVRApi.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace ravelt::tests {
namespace {

class InProcessHarness final : public OpenVRHarness {
public:
    // Starts from the default script, so a test that never calls setScript still gets a working
    // runtime.
    InProcessHarness() { setScript({}); }

    void setScript(const FakeOpenVRScript& script) override { api.runtime().reset(script); }
    std::vector<std::string> calls() const override { return api.runtime().calls(); }
    steamvr::OpenVRClient& client() override { return openVRClient; }
    std::unique_ptr<steamvr::IVRInput> createInput() override { return steamvr::createVRInput(openVRClient, clock); }

    // Uses the same client object as the input under test, so this connection can end the input's
    // connection, as the input tests rely on.
    vr::EVRInitError initOther(vr::EVRApplicationType type) override {
        const steamvr::OpenVRClient::Lock held = openVRClient.lock();
        vr::EVRInitError error = vr::VRInitError_None;
        openVRClient.init(held, &error, type);
        return error;
    }

    void shutdownOther() override {
        const steamvr::OpenVRClient::Lock held = openVRClient.lock();
        openVRClient.shutdown(held);
    }

private:
    // mutable so that the const calls() can still reach the runtime through api.runtime().
    mutable InProcessOpenVRApi api;
    // Declared after api because it is built from it; members are constructed in declaration
    // order.
    steamvr::OpenVRClient openVRClient{api};
    ManualClock clock;
};

}  // namespace

std::unique_ptr<OpenVRHarness> makeInProcessHarness() { return std::make_unique<InProcessHarness>(); }

std::vector<HarnessCase> openVRHarnesses() {
    std::vector<HarnessCase> cases{{"InProcess", makeInProcessHarness}};
#ifdef _WIN32
    cases.push_back({"FakeDll", makeFakeDllHarness});
#endif
    return cases;
}

int countCalls(const std::vector<std::string>& calls, const std::string& line) {
    return static_cast<int>(std::count(calls.begin(), calls.end(), line));
}

std::vector<std::string> callsStartingWith(const std::vector<std::string>& calls, const std::string& prefix) {
    std::vector<std::string> kept;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(kept),
                 [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
    return kept;
}

void expectNoViolations(const OpenVRHarness& harness) {
    // The fake runtime logs each violation as a call beginning with VIOLATION, so any such entry
    // fails the test.
    EXPECT_THAT(callsStartingWith(harness.calls(), "VIOLATION"), testing::IsEmpty());
}

}  // namespace ravelt::tests
