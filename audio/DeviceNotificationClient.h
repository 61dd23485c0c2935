#pragma once
// The endpoint-notification sink: turns removed, disabled and unplugged devices
// into calls of a callback with the device's id.

#include <windows.h>
#include <mmdeviceapi.h>

#include <atomic>
#include <functional>
#include <string>

namespace ravelt::audio {

using DeviceLostCallback = std::function<void(const std::wstring& deviceId)>;

class DeviceNotificationClient final : public IMMNotificationClient {
public:
    // Starts with one reference, the creator's.
    explicit DeviceNotificationClient(DeviceLostCallback onLost);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR deviceId, DWORD newState) override;
    HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR deviceId) override;
    HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR deviceId) override;
    HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR deviceId) override;
    HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR deviceId, const PROPERTYKEY key) override;

private:
    ~DeviceNotificationClient() = default;  // only Release deletes
    void reportLost(LPCWSTR deviceId) const;

    std::atomic<ULONG> refCount{1};
    DeviceLostCallback callback;
};

}  // namespace ravelt::audio
