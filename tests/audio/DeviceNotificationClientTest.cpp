/*
 * Tests DeviceNotificationClient as a COM object: which interfaces QueryInterface answers for, how
 * its reference count ends in destroying the callback, and which IMMNotificationClient
 * notifications pass the device id to the callback. A table of notification cases drives one
 * parameterized test, with test names taken from each case's name through tests::CaseName. A
 * client built with no callback is checked as well.
 */
#include "audio/DeviceNotificationClient.h"

#include "audio/ComRef.h"
#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <memory>

namespace ravelt::audio {
namespace {

// Shared between the test and the client's callback, so the ids stay readable after the client has
// pushed them.
struct Reports {
    std::vector<std::wstring> ids;
};

// A client whose callback records the ids it is given.
ComRef<DeviceNotificationClient> recordingClient(const std::shared_ptr<Reports>& reports) {
    // The lambda holds its own copy of the shared_ptr, so the Reports outlives the test's handle
    // if need be and the test sees every pushed id.
    return ComRef<DeviceNotificationClient>(
        new DeviceNotificationClient([reports](const std::wstring& id) { reports->ids.push_back(id); }));
}

TEST(DeviceNotificationClient, AnswersForItsOwnInterfacesOnly) {
    auto client = recordingClient(std::make_shared<Reports>());
    // IUnknown and IMMNotificationClient must both yield the same IMMNotificationClient pointer.
    for (const IID& iid : {__uuidof(IUnknown), __uuidof(IMMNotificationClient)}) {
        void* object = nullptr;
        EXPECT_EQ(client->QueryInterface(iid, &object), S_OK);
        EXPECT_EQ(object, static_cast<IMMNotificationClient*>(client.get()));
        // The ComRef holds the constructor's single reference, so getting 1 back proves that
        // QueryInterface added exactly one.
        EXPECT_EQ(client->Release(), 1u);
    }
    // Seeded non-null so the check below shows that E_NOINTERFACE writes nullptr rather than
    // leaving the out pointer alone.
    void* object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(client->QueryInterface(__uuidof(IMMDeviceEnumerator), &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
}

TEST(DeviceNotificationClient, CountsReferencesAndDestroysItsCallbackAtZero) {
    // The token is moved into the callback, so the weak_ptr expires only when the client destroys
    // its callback.
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watched = token;
    auto* client = new DeviceNotificationClient([owned = std::move(token)](const std::wstring&) {});
    // Construction leaves one reference, so the first AddRef returns 2.
    EXPECT_EQ(client->AddRef(), 2u);
    EXPECT_EQ(client->Release(), 1u);
    EXPECT_FALSE(watched.expired());
    // Dropping the last reference must delete the client and, with it, the captured token.
    EXPECT_EQ(client->Release(), 0u);
    EXPECT_TRUE(watched.expired());
}

// One notification kind: the name for the test name, a call that delivers it, and whether the
// callback should see the id.
struct NotificationCase {
    const char* name;
    HRESULT (*notify)(IMMNotificationClient* client, LPCWSTR id);
    bool reported;
};

class DeviceNotificationClientNotifications : public testing::TestWithParam<NotificationCase> {};

TEST_P(DeviceNotificationClientNotifications, ReportsRemovedDisabledAndUnpluggedDevices) {
    const NotificationCase& c = GetParam();
    auto reports = std::make_shared<Reports>();
    auto client = recordingClient(reports);
    // Every notification answers S_OK, whether it is reported or not.
    EXPECT_EQ(c.notify(client.get(), L"{0.0.1}.{mic}"), S_OK);
    // A reported case expects exactly the one id passed in; any other case expects none.
    EXPECT_EQ(reports->ids, c.reported ? std::vector<std::wstring>{L"{0.0.1}.{mic}"} : std::vector<std::wstring>{});
}

// Only removal and the DISABLED and UNPLUGGED states report; ACTIVE, NOTPRESENT, additions,
// default changes and property changes do not.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceNotificationClientNotifications,
    testing::Values(
        NotificationCase{"Removed", [](IMMNotificationClient* c, LPCWSTR id) { return c->OnDeviceRemoved(id); }, true},
        NotificationCase{"Disabled",
                         [](IMMNotificationClient* c, LPCWSTR id) {
                             return c->OnDeviceStateChanged(id, DEVICE_STATE_DISABLED);
                         },
                         true},
        NotificationCase{"Unplugged",
                         [](IMMNotificationClient* c, LPCWSTR id) {
                             return c->OnDeviceStateChanged(id, DEVICE_STATE_UNPLUGGED);
                         },
                         true},
        NotificationCase{"Active",
                         [](IMMNotificationClient* c, LPCWSTR id) {
                             return c->OnDeviceStateChanged(id, DEVICE_STATE_ACTIVE);
                         },
                         false},
        NotificationCase{"NotPresent",
                         [](IMMNotificationClient* c, LPCWSTR id) {
                             return c->OnDeviceStateChanged(id, DEVICE_STATE_NOTPRESENT);
                         },
                         false},
        NotificationCase{"Added", [](IMMNotificationClient* c, LPCWSTR id) { return c->OnDeviceAdded(id); }, false},
        NotificationCase{"DefaultChanged",
                         [](IMMNotificationClient* c, LPCWSTR id) {
                             return c->OnDefaultDeviceChanged(eCapture, eConsole, id);
                         },
                         false},
        NotificationCase{"PropertyChanged",
                         [](IMMNotificationClient* c, LPCWSTR id) {
                             return c->OnPropertyValueChanged(id, PROPERTYKEY{});
                         },
                         false}),
    tests::CaseName());

// With a null callback, the notifications that would report must still return S_OK.
TEST(DeviceNotificationClient, WithoutCallbackNotificationsStillSucceed) {
    ComRef<DeviceNotificationClient> client(new DeviceNotificationClient(nullptr));
    EXPECT_EQ(client->OnDeviceRemoved(L"{0.0.1}.{mic}"), S_OK);
    EXPECT_EQ(client->OnDeviceStateChanged(L"{0.0.1}.{mic}", DEVICE_STATE_UNPLUGGED), S_OK);
}

}  // namespace
}  // namespace ravelt::audio
