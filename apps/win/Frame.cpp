#include "apps/win/Frame.h"

#include "apps/win/Direct3D.h"

#include <imgui.h>
#include <imgui_impl_dx11.h>
#include <imgui_impl_win32.h>

namespace ravelt::apps {
namespace {

constexpr float kClearColour[4] = {0.1f, 0.1f, 0.1f, 1.0f};

bool rendererUp = false;

void buildScreen(RaveltApp& app) {
    ImGui_ImplWin32_NewFrame();
    ImGui::NewFrame();
    app.renderUI();
    ImGui::Render();
}

// ImGui's objects hold the old device: they go first, and come back on the new one.
bool remakeDevice() {
    stopImGuiRenderer();
    if (!recreateDeviceD3D()) {
        return false;
    }
    startImGuiRenderer();
    return true;
}

// One Error line for the loss, then everything is made again.
void onLostDevice(const char* step, HRESULT result) {
    logDirect3DFailure(step, result);
    remakeDevice();
}

PassEnd present() {
    const HRESULT presented = direct3DSeam().present(*swapChain, 1, 0);
    if (presented == DXGI_ERROR_DEVICE_REMOVED || presented == DXGI_ERROR_DEVICE_RESET) {
        onLostDevice("IDXGISwapChain::Present", presented);
        return PassEnd::Skipped;
    }
    return presented == DXGI_STATUS_OCCLUDED ? PassEnd::Skipped : PassEnd::Presented;
}

}  // namespace

void startImGuiRenderer() {
    ImGui_ImplDX11_Init(d3dDevice, d3dDeviceContext);
    rendererUp = true;
}

void stopImGuiRenderer() {
    if (rendererUp) {
        ImGui_ImplDX11_Shutdown();
        rendererUp = false;
    }
}

PassEnd drawFrame(RaveltApp& app) {
    if (!rendererUp && !remakeDevice()) {
        buildScreen(app);
        return PassEnd::Skipped;
    }
    ImGui_ImplDX11_NewFrame();
    buildScreen(app);
    if (!mainRenderTargetView) {
        createRenderTarget();
    }
    if (!mainRenderTargetView) {
        // A removed device fails every view, and no Present comes to say so.
        const HRESULT reason = direct3DSeam().deviceRemovedReason(*d3dDevice);
        if (FAILED(reason)) {
            onLostDevice("ID3D11Device::GetDeviceRemovedReason", reason);
        }
        return PassEnd::Skipped;
    }
    d3dDeviceContext->OMSetRenderTargets(1, &mainRenderTargetView, nullptr);
    d3dDeviceContext->ClearRenderTargetView(mainRenderTargetView, kClearColour);
    ImGui_ImplDX11_RenderDrawData(ImGui::GetDrawData());
    return present();
}

}  // namespace ravelt::apps
