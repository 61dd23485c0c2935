/*
 * Implements the endpoint-notification sink as a COM object whose lifetime follows an atomic
 * reference count. The audio service calls its On methods. A removal, or a state change to
 * disabled or unplugged, goes through reportLost to the stored callback. Additions, default
 * changes and property changes are acknowledged and ignored.
 */
#include "audio/DeviceNotificationClient.h"

#include <utility>

namespace ravelt::audio {

DeviceNotificationClient::DeviceNotificationClient(DeviceLostCallback onLost) : callback(std::move(onLost)) {}

HRESULT STDMETHODCALLTYPE DeviceNotificationClient::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    // IUnknown and IMMNotificationClient both get the same pointer, counted for the caller; any
    // other interface gets a null out pointer.
    if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(IMMNotificationClient))) {
        *object = static_cast<IMMNotificationClient*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE DeviceNotificationClient::AddRef() { return refCount.fetch_add(1) + 1; }

ULONG STDMETHODCALLTYPE DeviceNotificationClient::Release() {
    // The new count is kept in a local because the object may be deleted on the next line and must
    // not be read after that.
    const ULONG remaining = refCount.fetch_sub(1) - 1;
    if (remaining == 0) delete this;
    return remaining;
}

HRESULT STDMETHODCALLTYPE DeviceNotificationClient::OnDeviceStateChanged(LPCWSTR deviceId, DWORD newState) {
    // DEVICE_STATE_NOTPRESENT and a return to DEVICE_STATE_ACTIVE are not reported.
    if (newState == DEVICE_STATE_DISABLED || newState == DEVICE_STATE_UNPLUGGED) reportLost(deviceId);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DeviceNotificationClient::OnDeviceAdded(LPCWSTR) { return S_OK; }

HRESULT STDMETHODCALLTYPE DeviceNotificationClient::OnDeviceRemoved(LPCWSTR deviceId) {
    reportLost(deviceId);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DeviceNotificationClient::OnDefaultDeviceChanged(EDataFlow, ERole, LPCWSTR) { return S_OK; }

HRESULT STDMETHODCALLTYPE DeviceNotificationClient::OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) { return S_OK; }

void DeviceNotificationClient::reportLost(LPCWSTR deviceId) const {
    // A null id is dropped; any other id is copied into the std::wstring the callback takes.
    if (callback && deviceId) callback(deviceId);
}

}  // namespace ravelt::audio
