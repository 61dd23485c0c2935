#pragma once
// The main window's Direct3D 11 device, immediate context, swap chain and
// render-target view, process-wide and UI thread only. Every call that a
// test needs to fail goes through IDirect3DSeam.

#include <d3d11.h>
#include <windows.h>

namespace ravelt::apps {

inline ID3D11Device* d3dDevice = nullptr;
inline ID3D11DeviceContext* d3dDeviceContext = nullptr;
inline IDXGISwapChain* swapChain = nullptr;
// Null also after a failed GetBuffer, CreateRenderTargetView or resize: no frame draws then.
inline ID3D11RenderTargetView* mainRenderTargetView = nullptr;

class IDirect3DSeam {
public:
    virtual ~IDirect3DSeam() = default;
    virtual HRESULT createDeviceAndSwapChain(D3D_DRIVER_TYPE driverType, const DXGI_SWAP_CHAIN_DESC& description,
                                             IDXGISwapChain** chain, ID3D11Device** device,
                                             D3D_FEATURE_LEVEL* featureLevel, ID3D11DeviceContext** context) = 0;
    virtual HRESULT getBackBuffer(IDXGISwapChain& chain, ID3D11Texture2D** texture) = 0;
    virtual HRESULT createRenderTargetView(ID3D11Device& device, ID3D11Texture2D& texture,
                                           ID3D11RenderTargetView** view) = 0;
    virtual HRESULT resizeBuffers(IDXGISwapChain& chain, UINT width, UINT height) = 0;
    virtual HRESULT present(IDXGISwapChain& chain, UINT syncInterval, UINT flags) = 0;
    // S_OK while the device works, else why it was removed.
    virtual HRESULT deviceRemovedReason(ID3D11Device& device) = 0;
};

class ProductionDirect3DSeam final : public IDirect3DSeam {
public:
    HRESULT createDeviceAndSwapChain(D3D_DRIVER_TYPE driverType, const DXGI_SWAP_CHAIN_DESC& description,
                                     IDXGISwapChain** chain, ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel,
                                     ID3D11DeviceContext** context) override;
    HRESULT getBackBuffer(IDXGISwapChain& chain, ID3D11Texture2D** texture) override;
    HRESULT createRenderTargetView(ID3D11Device& device, ID3D11Texture2D& texture,
                                   ID3D11RenderTargetView** view) override;
    HRESULT resizeBuffers(IDXGISwapChain& chain, UINT width, UINT height) override;
    HRESULT present(IDXGISwapChain& chain, UINT syncInterval, UINT flags) override;
    HRESULT deviceRemovedReason(ID3D11Device& device) override;
};

// The seam all calls below go through: the production one unless a test swaps it.
void useDirect3DSeam(IDirect3DSeam& seam);
IDirect3DSeam& direct3DSeam();

// The swap chain's description for the window, every field set.
DXGI_SWAP_CHAIN_DESC swapChainDescription(HWND hwnd);

// Device, context and swap chain on the hardware, or on WARP when the hardware
// reports DXGI_ERROR_UNSUPPORTED, then the render target. On failure
// everything is released again and nothing is logged.
bool createDeviceD3D(HWND hwnd);
// After a lost device: everything released and made again for the window of
// createDeviceD3D. Only the first failure of a run of them is logged (Error).
bool recreateDeviceD3D();
// The view of back buffer 0; stays null (Error line) when a step fails.
void createRenderTarget();
void cleanupRenderTarget();
void cleanupDeviceD3D();
// WM_SIZE: the buffers follow the new client size, the view is made anew. A
// failed resize is logged once per run of failures, as the view is.
void resizeRenderTarget(UINT width, UINT height);

// The Error line of a failed Direct3D step: its name, " failed: " and the HRESULT.
void logDirect3DFailure(const char* step, HRESULT result);

}  // namespace ravelt::apps
