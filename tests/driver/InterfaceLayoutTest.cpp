// The slot of every driver interface operation the runtime and the driver
// call each other through, decoded from its pointer to member (both GCC and
// MinGW use the Itanium ABI: a virtual member's pointer holds 1 + its byte
// offset in the vtable), against the runtime's slot numbers.
#include "driver/openvr/DriverInterfaces.h"

#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace vr {
namespace {

// Decodes the slot from the first word of the pointer to member. For a virtual operation that word
// is 1 plus the byte offset, so on a 64-bit build slot 3 sits at offset 24 and is stored as 25,
// and (25 - 1) / 8 gives 3.
template <typename Member>
std::ptrdiff_t vtableSlot(Member member) {
    // A pointer to member is two words, the encoded function and a this adjustment. The assertion
    // stops the build where that layout does not hold, since only the first word is read.
    static_assert(sizeof(Member) == 2 * sizeof(std::uintptr_t));
    std::uintptr_t encoded = 0;
    // Copying bytes rather than casting is how the first word is read out of the pointer to
    // member, whose type cannot be converted to an integer.
    std::memcpy(&encoded, &member, sizeof(encoded));
    return static_cast<std::ptrdiff_t>((encoded - 1) / sizeof(void*));
}

struct SlotCase {
    std::string name;
    std::ptrdiff_t slot;
    std::ptrdiff_t expected;
};

class InterfaceLayoutTest : public testing::TestWithParam<SlotCase> {};

TEST_P(InterfaceLayoutTest, OperationSitsInTheRuntimesSlot) { EXPECT_EQ(GetParam().slot, GetParam().expected); }

// Slots count from 0 within each interface. The cases named LastSlot check the final operation
// listed, so any operation added, dropped or reordered ahead of it changes the decoded number and
// fails that case.
INSTANTIATE_TEST_SUITE_P(
    Slots, InterfaceLayoutTest,
    testing::Values(
        SlotCase{"ProviderInit", vtableSlot(&IServerTrackedDeviceProvider::Init), 0},
        SlotCase{"ProviderCleanup", vtableSlot(&IServerTrackedDeviceProvider::Cleanup), 1},
        SlotCase{"ProviderGetInterfaceVersions", vtableSlot(&IServerTrackedDeviceProvider::GetInterfaceVersions), 2},
        SlotCase{"ProviderRunFrame", vtableSlot(&IServerTrackedDeviceProvider::RunFrame), 3},
        SlotCase{"ProviderShouldBlockStandbyMode", vtableSlot(&IServerTrackedDeviceProvider::ShouldBlockStandbyMode), 4},
        SlotCase{"ProviderEnterStandby", vtableSlot(&IServerTrackedDeviceProvider::EnterStandby), 5},
        SlotCase{"ProviderLeaveStandby", vtableSlot(&IServerTrackedDeviceProvider::LeaveStandby), 6},
        SlotCase{"ContextGetGenericInterface", vtableSlot(&IVRDriverContext::GetGenericInterface), 0},
        SlotCase{"ContextGetDriverHandle", vtableSlot(&IVRDriverContext::GetDriverHandle), 1},
        SlotCase{"HostPollNextEvent", vtableSlot(&IVRServerDriverHost::PollNextEvent), 5},
        SlotCase{"HostLastSlot", vtableSlot(&IVRServerDriverHost::placeholderSetRecommendedRenderTargetSize), 11},
        SlotCase{"SettingsLastSlot", vtableSlot(&IVRSettings::placeholderRemoveKeyInSection), 10},
        SlotCase{"PropertiesTrackedDeviceToPropertyContainer",
                 vtableSlot(&IVRProperties::TrackedDeviceToPropertyContainer), 3},
        SlotCase{"DriverLogLog", vtableSlot(&IVRDriverLog::Log), 0},
        SlotCase{"DriverManagerLastSlot", vtableSlot(&IVRDriverManager::placeholderIsEnabled), 3},
        SlotCase{"ResourcesLastSlot", vtableSlot(&IVRResources::placeholderGetResourceFullPath), 1},
        SlotCase{"InputCreateBooleanComponent", vtableSlot(&IVRDriverInput::CreateBooleanComponent), 0},
        SlotCase{"InputUpdateBooleanComponent", vtableSlot(&IVRDriverInput::UpdateBooleanComponent), 1},
        SlotCase{"InputLastSlot", vtableSlot(&IVRDriverInput::placeholderUpdateSkeletonComponent), 6}),
    ravelt::tests::CaseName());

}  // namespace
}  // namespace vr
