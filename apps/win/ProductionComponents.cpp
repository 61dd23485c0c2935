// The components of the real program.
#include "apps/AppComponents.h"

#include "steamvr/win/ProcessOpenVR.h"

namespace ravelt::apps {

AppComponents productionComponents() {
    // Made once on the first call and kept for the whole process. Every AppComponents returned
    // shares this session, and its raw pointer stays valid after the returned struct is gone.
    static const std::unique_ptr<IUtilityVRSession> utilitySession =
        createUtilityVRSession(steamvr::processOpenVRClient());
    AppComponents components;
    // Each factory is a captureless lambda that defers to the real module's creator, so nothing is
    // made until the application calls it.
    components.createConfigManager = [] { return core::createConfigManager(); };
    components.createAudioCapture = [] { return audio::createAudioCapture(); };
    components.createNoiseDetector = [](std::uint32_t sampleRate, std::size_t fftSize) {
        return detection::createNoiseDetector(sampleRate, fftSize);
    };
    components.createDriverClient = [](const std::string& host, int firstPort, int lastPort) {
        return steamvr::createDriverClient(host, firstPort, lastPort);
    };
    components.createVRInput = [] { return steamvr::createVRInput(); };
    components.createManifestRegistrar = [] { return steamvr::createManifestRegistrar(); };
    components.createStateMachine = [](const core::StateMachineConfig& config) {
        return core::createStateMachine(config);
    };
    components.utilityVRSession = utilitySession.get();
    // The process's steady clock is handed over by address.
    components.clock = &common::steadyClock();
    return components;
}

}  // namespace ravelt::apps
