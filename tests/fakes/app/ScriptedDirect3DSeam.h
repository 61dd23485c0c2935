#pragma once
// The real Direct3D calls, any of which a test can make fail with a chosen
// result; installed for its lifetime, the previous seam restored afterwards.

#include "apps/win/Direct3D.h"

#include <map>
#include <vector>

namespace ravelt::tests {

class ScriptedDirect3DSeam final : public apps::IDirect3DSeam {
public:
    ScriptedDirect3DSeam() : previous(apps::direct3DSeam()) { apps::useDirect3DSeam(*this); }
    ~ScriptedDirect3DSeam() override {
        apps::useDirect3DSeam(previous);
        if (removedDevice != nullptr) {
            removedDevice->Release();
        }
    }
    ScriptedDirect3DSeam(const ScriptedDirect3DSeam&) = delete;
    ScriptedDirect3DSeam& operator=(const ScriptedDirect3DSeam&) = delete;

    // A driver type listed here fails with its result; others reach the real call.
    std::map<D3D_DRIVER_TYPE, HRESULT> deviceFailures;
    HRESULT getBufferResult = S_OK;
    HRESULT createViewResult = S_OK;
    HRESULT resizeResult = S_OK;
    // Any result but S_OK is returned instead of presenting (DXGI_STATUS_OCCLUDED is a success code).
    HRESULT presentResult = S_OK;
    // From now on the device reports itself removed with `reason`, and no back
    // buffer is had while it is current. Held, so that no later device takes its address.
    void removeDevice(ID3D11Device* device, HRESULT reason) {
        device->AddRef();
        removedDevice = device;
        removedReason = reason;
    }
    std::vector<D3D_DRIVER_TYPE> driverTypes;
    std::vector<DXGI_SWAP_CHAIN_DESC> descriptions;
    int resizes = 0;
    int presents = 0;

    HRESULT createDeviceAndSwapChain(D3D_DRIVER_TYPE driverType, const DXGI_SWAP_CHAIN_DESC& description,
                                     IDXGISwapChain** chain, ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel,
                                     ID3D11DeviceContext** context) override {
        driverTypes.push_back(driverType);
        descriptions.push_back(description);
        const auto failure = deviceFailures.find(driverType);
        if (failure != deviceFailures.end()) {
            return failure->second;
        }
        return real.createDeviceAndSwapChain(driverType, description, chain, device, featureLevel, context);
    }
    HRESULT getBackBuffer(IDXGISwapChain& chain, ID3D11Texture2D** texture) override {
        if (removedDevice != nullptr && apps::d3dDevice == removedDevice) {
            return removedReason;
        }
        return FAILED(getBufferResult) ? getBufferResult : real.getBackBuffer(chain, texture);
    }
    HRESULT createRenderTargetView(ID3D11Device& device, ID3D11Texture2D& texture,
                                   ID3D11RenderTargetView** view) override {
        return FAILED(createViewResult) ? createViewResult : real.createRenderTargetView(device, texture, view);
    }
    HRESULT resizeBuffers(IDXGISwapChain& chain, UINT width, UINT height) override {
        ++resizes;
        return FAILED(resizeResult) ? resizeResult : real.resizeBuffers(chain, width, height);
    }
    HRESULT present(IDXGISwapChain& chain, UINT syncInterval, UINT flags) override {
        ++presents;
        return presentResult != S_OK ? presentResult : real.present(chain, syncInterval, flags);
    }
    HRESULT deviceRemovedReason(ID3D11Device& device) override {
        return &device == removedDevice ? removedReason : real.deviceRemovedReason(device);
    }

private:
    apps::IDirect3DSeam& previous;
    ID3D11Device* removedDevice = nullptr;
    HRESULT removedReason = S_OK;
    apps::ProductionDirect3DSeam real;
};

}  // namespace ravelt::tests
