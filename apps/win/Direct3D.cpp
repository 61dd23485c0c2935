/*
 * Keeps the main window's Direct3D 11 objects in process-wide pointers and makes, remakes and
 * releases them; every fallible call goes through the active seam. createDeviceD3D remembers the
 * window, makes the device, context and swap chain, then the render-target view. recreateDeviceD3D
 * releases everything and repeats this for the remembered window. The view is released before a
 * resize and made again after it, since a swap chain's buffers cannot be resized while a view
 * still references them. Three FailureRun records keep repeated failures of recreation, resize and
 * view creation to one Error line per run.
 */
#include "apps/win/Direct3D.h"

#include "common/Log.h"

#include <string>

namespace ravelt::apps {
namespace {

// A step retried every pass or every resize logs only the first failure of a
// run of them; a success starts a new run.
class FailureRun {
public:
    // logged latches true on the first failure and only succeeded clears it. For example, three
    // failures, then a success, then a failure give two Error lines.
    void failed(const char* step, HRESULT result) {
        if (!logged) {
            logDirect3DFailure(step, result);
            logged = true;
        }
    }
    void succeeded() { logged = false; }

private:
    bool logged = false;
};

ProductionDirect3DSeam productionSeam;
// Starts on the production seam; useDirect3DSeam repoints it, and the seam passed in must outlive
// its use.
IDirect3DSeam* activeSeam = &productionSeam;
FailureRun renderTargetFailures;
FailureRun resizeFailures;
FailureRun recreationFailures;
// The window the device was made for, so that a lost device can be made again.
HWND deviceWindow = nullptr;

// Drops one COM reference and nulls the pointer, so a second call or a null pointer does nothing.
template <typename Object>
void release(Object*& object) {
    if (object) {
        object->Release();
        object = nullptr;
    }
}

// Writes straight into the process-wide pointers; the feature level is received but not kept.
HRESULT createOn(D3D_DRIVER_TYPE driverType, HWND hwnd) {
    const DXGI_SWAP_CHAIN_DESC description = swapChainDescription(hwnd);
    D3D_FEATURE_LEVEL featureLevel{};
    return activeSeam->createDeviceAndSwapChain(driverType, description, &swapChain, &d3dDevice, &featureLevel,
                                                &d3dDeviceContext);
}

// On the hardware, or on WARP when the hardware reports DXGI_ERROR_UNSUPPORTED;
// released again on failure.
HRESULT createDeviceAndSwapChain(HWND hwnd) {
    HRESULT result = createOn(D3D_DRIVER_TYPE_HARDWARE, hwnd);
    // Only this one error falls back to WARP; any other hardware failure is returned as it is.
    if (result == DXGI_ERROR_UNSUPPORTED) {
        result = createOn(D3D_DRIVER_TYPE_WARP, hwnd);
    }
    if (FAILED(result)) {
        // A failed attempt may leave partial objects, so all of them are released and every
        // pointer ends up null.
        cleanupDeviceD3D();
    }
    return result;
}

}  // namespace

HRESULT ProductionDirect3DSeam::createDeviceAndSwapChain(D3D_DRIVER_TYPE driverType,
                                                         const DXGI_SWAP_CHAIN_DESC& description,
                                                         IDXGISwapChain** chain, ID3D11Device** device,
                                                         D3D_FEATURE_LEVEL* featureLevel,
                                                         ID3D11DeviceContext** context) {
    // Level 11_0 is requested first and 10_0 is accepted; the count 2 is this array's length.
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_0};
    return D3D11CreateDeviceAndSwapChain(nullptr, driverType, nullptr, 0, levels, 2, D3D11_SDK_VERSION, &description,
                                         chain, device, featureLevel, context);
}

HRESULT ProductionDirect3DSeam::getBackBuffer(IDXGISwapChain& chain, ID3D11Texture2D** texture) {
    // Buffer 0 is the back buffer that is drawn into; the texture comes back with a reference the
    // caller must release.
    return chain.GetBuffer(0, IID_PPV_ARGS(texture));
}

HRESULT ProductionDirect3DSeam::createRenderTargetView(ID3D11Device& device, ID3D11Texture2D& texture,
                                                       ID3D11RenderTargetView** view) {
    return device.CreateRenderTargetView(&texture, nullptr, view);
}

HRESULT ProductionDirect3DSeam::resizeBuffers(IDXGISwapChain& chain, UINT width, UINT height) {
    // Count 0 and DXGI_FORMAT_UNKNOWN keep the existing buffer count and format.
    return chain.ResizeBuffers(0, width, height, DXGI_FORMAT_UNKNOWN, 0);
}

HRESULT ProductionDirect3DSeam::present(IDXGISwapChain& chain, UINT syncInterval, UINT flags) {
    return chain.Present(syncInterval, flags);
}

HRESULT ProductionDirect3DSeam::deviceRemovedReason(ID3D11Device& device) { return device.GetDeviceRemovedReason(); }

void useDirect3DSeam(IDirect3DSeam& seam) { activeSeam = &seam; }

IDirect3DSeam& direct3DSeam() { return *activeSeam; }

DXGI_SWAP_CHAIN_DESC swapChainDescription(HWND hwnd) {
    DXGI_SWAP_CHAIN_DESC description{};
    // A width and height of 0 take the output window's client size at creation.
    description.BufferDesc.Width = 0;
    description.BufferDesc.Height = 0;
    description.BufferDesc.RefreshRate = {60, 1};
    description.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    description.BufferDesc.ScanlineOrdering = DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED;
    description.BufferDesc.Scaling = DXGI_MODE_SCALING_UNSPECIFIED;
    description.SampleDesc = {1, 0};
    description.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    description.BufferCount = 2;
    description.OutputWindow = hwnd;
    description.Windowed = TRUE;
    description.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    description.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
    return description;
}

bool createDeviceD3D(HWND hwnd) {
    // Stored before the attempt, so recreateDeviceD3D has a window even when this first creation
    // fails.
    deviceWindow = hwnd;
    if (FAILED(createDeviceAndSwapChain(hwnd))) {
        return false;
    }
    // A failed view does not fail creation: mainRenderTargetView stays null and the frames are
    // skipped until a view exists.
    createRenderTarget();
    return true;
}

bool recreateDeviceD3D() {
    // Releasing first means a failed recreation leaves every pointer null rather than pointing at
    // old objects.
    cleanupDeviceD3D();
    const HRESULT result = createDeviceAndSwapChain(deviceWindow);
    if (FAILED(result)) {
        recreationFailures.failed("D3D11CreateDeviceAndSwapChain", result);
        return false;
    }
    recreationFailures.succeeded();
    createRenderTarget();
    return true;
}

void createRenderTarget() {
    // There is nothing to make a view on after a failed creation.
    if (!swapChain || !d3dDevice) {
        return;
    }
    ID3D11Texture2D* backBuffer = nullptr;
    const HRESULT fetched = activeSeam->getBackBuffer(*swapChain, &backBuffer);
    if (FAILED(fetched) || !backBuffer) {
        release(backBuffer);
        renderTargetFailures.failed("IDXGISwapChain::GetBuffer", fetched);
        return;
    }
    const HRESULT created = activeSeam->createRenderTargetView(*d3dDevice, *backBuffer, &mainRenderTargetView);
    // The view keeps its own reference to the texture, so the local one is dropped whether or not
    // creation succeeded.
    release(backBuffer);
    if (FAILED(created)) {
        // Clears any partial output so the pointer is null on failure.
        release(mainRenderTargetView);
        renderTargetFailures.failed("ID3D11Device::CreateRenderTargetView", created);
        return;
    }
    renderTargetFailures.succeeded();
}

void cleanupRenderTarget() { release(mainRenderTargetView); }

void cleanupDeviceD3D() {
    cleanupRenderTarget();
    release(swapChain);
    release(d3dDeviceContext);
    release(d3dDevice);
}

void resizeRenderTarget(UINT width, UINT height) {
    cleanupRenderTarget();
    // Precondition: a swap chain exists, because it is dereferenced here without a check.
    const HRESULT resized = activeSeam->resizeBuffers(*swapChain, width, height);
    if (FAILED(resized)) {
        resizeFailures.failed("IDXGISwapChain::ResizeBuffers", resized);
    } else {
        resizeFailures.succeeded();
    }
    // The view is made again even after a failed resize, on the buffers as they stand.
    createRenderTarget();
}

void logDirect3DFailure(const char* step, HRESULT result) {
    // The HRESULT is written as a signed decimal, so failure codes appear as negative numbers.
    common::logConcat(common::LogLevel::Error, step, " failed: ", std::to_string(static_cast<long>(result)));
}

}  // namespace ravelt::apps
