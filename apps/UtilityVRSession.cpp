/*
 * Adapts the process's shared OpenVR client to IUtilityVRSession. init, shutdown and describe each
 * take the client's lock for one call and pass it on, while holdSession hands back the client's
 * session lock for the caller to keep.
 */
#include "apps/UtilityVRSession.h"

namespace ravelt::apps {
namespace {

class UtilityVRSession final : public IUtilityVRSession {
public:
    explicit UtilityVRSession(steamvr::OpenVRClient& openVRClient) : client(openVRClient) {}

    steamvr::OpenVRClient::SessionLock holdSession() override { return client.holdSession(); }

    vr::EVRInitError init() override {
        const steamvr::OpenVRClient::Lock held = client.lock();
        vr::EVRInitError error = vr::VRInitError_None;
        client.init(held, &error, vr::VRApplication_Utility);
        return error;
    }

    void shutdown() override {
        const steamvr::OpenVRClient::Lock held = client.lock();
        client.shutdown(held);
    }

    std::string describe(vr::EVRInitError error) override {
        const steamvr::OpenVRClient::Lock held = client.lock();
        return client.initErrorDescription(held, error);
    }

private:
    // Referenced, not owned: the client must outlive this session object.
    steamvr::OpenVRClient& client;
};

}  // namespace

// The factory is the only way to reach the class, which sits in an anonymous namespace.
std::unique_ptr<IUtilityVRSession> createUtilityVRSession(steamvr::OpenVRClient& client) {
    return std::make_unique<UtilityVRSession>(client);
}

}  // namespace ravelt::apps
