// The real window under Wine: its class and place, the swap chain, the window
// procedure's rows, the device's WARP retry, the render target's failures and
// what Present reports.
#include "tests/apps/DesktopRig.h"
#include "tests/fakes/app/ScriptedDirect3DSeam.h"
#include "tests/support/CaseName.h"
#include "tests/support/StderrCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <imgui.h>

namespace ravelt::tests {
namespace {

using testing::AnyOf;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

// Error lines print HRESULTs as signed decimals, so the expected strings below hold this value.
constexpr HRESULT kRemoved = DXGI_ERROR_DEVICE_REMOVED;  // -2005270523

// The program's window shown, its Direct3D calls on a scripted seam.
class ShownWindowTest : public testing::Test {
protected:
    // The seam member is built before SetUp runs openAll, so the start-up device is made through
    // it.
    void SetUp() override {
        ASSERT_TRUE(desktop.openAll());
        apps::showMainWindow(desktop.desktop.hwnd);
    }

    DesktopRig desktop;
    ScriptedDirect3DSeam seam;
};

bool visible(const DesktopRig& desktop) { return IsWindowVisible(desktop.desktop.hwnd) != FALSE; }

// openWindow makes only the window, no device; it must start hidden at (100, 100), 500 by 620,
// with no extended style but WS_EX_WINDOWEDGE.
TEST(WindowTest, IsCreatedHiddenAtItsPlaceInItsClass) {
    DesktopRig desktop;
    ASSERT_TRUE(desktop.openWindow());
    const HWND hwnd = desktop.desktop.hwnd;

    EXPECT_FALSE(visible(desktop));
    RECT frame{};
    GetWindowRect(hwnd, &frame);
    EXPECT_EQ(frame.left, 100);
    EXPECT_EQ(frame.top, 100);
    EXPECT_EQ(frame.right - frame.left, 500);
    EXPECT_EQ(frame.bottom - frame.top, 620);
    wchar_t title[32] = {};
    GetWindowTextW(hwnd, title, 32);
    EXPECT_STREQ(title, L"Ravelt");
    EXPECT_EQ(GetWindowLongW(hwnd, GWL_STYLE) & WS_OVERLAPPEDWINDOW, static_cast<LONG>(WS_OVERLAPPEDWINDOW));
    EXPECT_EQ(GetWindowLongW(hwnd, GWL_EXSTYLE) & ~WS_EX_WINDOWEDGE, 0);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    ASSERT_TRUE(GetClassInfoExW(desktop.instance, L"RaveltMain", &windowClass));
    EXPECT_EQ(windowClass.style, static_cast<UINT>(CS_CLASSDC));
    EXPECT_EQ(windowClass.lpfnWndProc, &apps::windowProc);
    EXPECT_EQ(windowClass.hbrBackground, nullptr);
    EXPECT_EQ(windowClass.cbWndExtra, 0);
}

TEST(WindowTest, FailedCreationIsLoggedWithTheErrorNumber) {
    DesktopRig desktop;
    // Unregistering the class first makes CreateWindowW fail.
    apps::unregisterWindowClass(desktop.instance);
    StderrCapture log;

    EXPECT_FALSE(desktop.openWindow());

    EXPECT_EQ(desktop.desktop.hwnd, nullptr);
    // Windows says the class cannot be found, Wine that it does not exist.
    EXPECT_THAT(log.messages(),
                ElementsAre(AnyOf("[ERROR] CreateWindowW failed: " + std::to_string(ERROR_CANNOT_FIND_WND_CLASS),
                                  "[ERROR] CreateWindowW failed: " + std::to_string(ERROR_CLASS_DOES_NOT_EXIST))));
}

TEST(WindowTest, SwapChainIsDescribedForTheWindow) {
    DesktopRig desktop;
    ScriptedDirect3DSeam seam;
    ASSERT_TRUE(desktop.openAll());

    // One description means exactly one device was made. A width and height of 0 let DXGI take the
    // buffer size from the window's client area.
    ASSERT_EQ(seam.descriptions.size(), 1u);
    const DXGI_SWAP_CHAIN_DESC& description = seam.descriptions.front();
    EXPECT_EQ(description.BufferDesc.Width, 0u);
    EXPECT_EQ(description.BufferDesc.Height, 0u);
    EXPECT_EQ(description.BufferDesc.RefreshRate.Numerator, 60u);
    EXPECT_EQ(description.BufferDesc.RefreshRate.Denominator, 1u);
    EXPECT_EQ(description.BufferDesc.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(description.SampleDesc.Count, 1u);
    EXPECT_EQ(description.SampleDesc.Quality, 0u);
    EXPECT_EQ(description.BufferUsage, static_cast<DXGI_USAGE>(DXGI_USAGE_RENDER_TARGET_OUTPUT));
    EXPECT_EQ(description.BufferCount, 2u);
    EXPECT_EQ(description.OutputWindow, desktop.desktop.hwnd);
    EXPECT_TRUE(description.Windowed);
    EXPECT_EQ(description.SwapEffect, DXGI_SWAP_EFFECT_DISCARD);
    EXPECT_EQ(description.Flags, static_cast<UINT>(DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH));
    EXPECT_NE(apps::mainRenderTargetView, nullptr);
}

TEST(WindowTest, ResizeGivesBuffersOfTheNewClientSize) {
    DesktopRig desktop;
    ASSERT_TRUE(desktop.openAll());
    apps::showMainWindow(desktop.desktop.hwnd);
    // Changes the outer size; the passes run afterwards let the resize take effect before the
    // buffers are compared with the client size.
    ASSERT_TRUE(SetWindowPos(desktop.desktop.hwnd, nullptr, 0, 0, 700, 450, SWP_NOMOVE | SWP_NOZORDER));
    int frames = 0;
    desktop.runUntil([&] { return ++frames > 3; });

    RECT client{};
    GetClientRect(desktop.desktop.hwnd, &client);
    DXGI_SWAP_CHAIN_DESC description{};
    ASSERT_EQ(apps::swapChain->GetDesc(&description), S_OK);
    EXPECT_EQ(static_cast<LONG>(description.BufferDesc.Width), client.right);
    EXPECT_EQ(static_cast<LONG>(description.BufferDesc.Height), client.bottom);
    EXPECT_NE(apps::mainRenderTargetView, nullptr);
}

TEST(WindowTest, SizeMessageBeforeTheDeviceIsIgnored) {
    DesktopRig desktop;
    ScriptedDirect3DSeam seam;
    ASSERT_TRUE(desktop.openWindow());

    // Without a device, a restored size must neither call ResizeBuffers nor hide the window.
    EXPECT_EQ(desktop.send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200)), 0);

    EXPECT_EQ(seam.resizes, 0);
    EXPECT_EQ(apps::d3dDevice, nullptr);
    EXPECT_FALSE(desktop.app.hiddenToTray);
}

struct MessageCase {
    std::string name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool startShown;
    bool shownAfter;
    bool runningAfter;
};

class WindowMessageTest : public testing::TestWithParam<MessageCase> {};

// Each message must return 0 and keep the window alive (close only hides it); hiddenToTray must
// mirror visibility, a shown window must come to the foreground, and the tray icon must remain.
TEST_P(WindowMessageTest, HidesShowsOrStopsAndReturnsZero) {
    const MessageCase& param = GetParam();
    DesktopRig desktop;
    ASSERT_TRUE(desktop.openAll());
    apps::addTrayIcon(desktop.desktop);
    if (param.startShown) {
        apps::showMainWindow(desktop.desktop.hwnd);
    } else {
        apps::hideMainWindow(desktop.desktop.hwnd);
    }

    EXPECT_EQ(desktop.send(param.message, param.wParam, param.lParam), 0);

    EXPECT_TRUE(IsWindow(desktop.desktop.hwnd));
    EXPECT_EQ(visible(desktop), param.shownAfter);
    EXPECT_EQ(desktop.app.hiddenToTray, !param.shownAfter);
    EXPECT_EQ(desktop.app.running, param.runningAfter);
    if (param.shownAfter) {
        EXPECT_EQ(GetForegroundWindow(), desktop.desktop.hwnd);
    }
    // The icon stays while the window is hidden.
    NOTIFYICONDATAW probe = desktop.desktop.trayIcon;
    EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &probe));
}

// Wine's shell sends the icon's id in the high word of the mouse message.
constexpr LPARAM trayMouse(UINT mouseMessage) { return static_cast<LPARAM>((1u << 16) | mouseMessage); }

// The low four bits of WM_SYSCOMMAND's wParam are used by the system, so SC_MINIMIZE with them set
// must still hide. A double click must show the window whether or not the high word carries the
// id. An unknown command or other mouse message changes nothing, and a VR quit stops the app
// without showing the window.
INSTANTIATE_TEST_SUITE_P(
    Rows, WindowMessageTest,
    testing::Values(MessageCase{"CloseHides", WM_CLOSE, 0, 0, true, false, true},
                    MessageCase{"MinimiseCommandHides", WM_SYSCOMMAND, SC_MINIMIZE, 0, true, false, true},
                    MessageCase{"MinimiseCommandLowBitsHides", WM_SYSCOMMAND, SC_MINIMIZE | 0x2, 0, true, false, true},
                    MessageCase{"MinimisedSizeHides", WM_SIZE, SIZE_MINIMIZED, 0, true, false, true},
                    MessageCase{"ShowCommandShows", WM_COMMAND, apps::ID_TRAY_SHOW, 0, false, true, true},
                    MessageCase{"ShowCommandWhileShown", WM_COMMAND, apps::ID_TRAY_SHOW, 0, true, true, true},
                    MessageCase{"ExitCommandStops", WM_COMMAND, apps::ID_TRAY_EXIT, 0, true, true, false},
                    MessageCase{"OtherCommandIgnored", WM_COMMAND, 999, 0, false, false, true},
                    MessageCase{"DoubleClickShows", apps::WM_TRAYICON, 0, trayMouse(WM_LBUTTONDBLCLK), false, true,
                                true},
                    MessageCase{"DoubleClickWhileShown", apps::WM_TRAYICON, 0, trayMouse(WM_LBUTTONDBLCLK), true,
                                true, true},
                    MessageCase{"PlainDoubleClickShows", apps::WM_TRAYICON, 0, WM_LBUTTONDBLCLK, false, true, true},
                    MessageCase{"OtherMouseIgnored", apps::WM_TRAYICON, 0, trayMouse(WM_LBUTTONUP), false, false,
                                true},
                    MessageCase{"VRQuitStops", apps::WM_VRQUIT, 0, 0, false, false, false}),
    CaseName());

TEST(WindowTest, ExitFromTheTrayMenuEndsTheMainLoop) {
    DesktopRig desktop;
    ASSERT_TRUE(desktop.openAll());
    // Posted rather than sent, so the command reaches the window through the main loop's own
    // message pump.
    PostMessageW(desktop.desktop.hwnd, WM_COMMAND, apps::ID_TRAY_EXIT, 0);
    EXPECT_TRUE(desktop.runUntil([&] { return !desktop.app.running; }));
}

TEST(WindowTest, QuitHookPostsTheQuitMessage) {
    DesktopRig desktop;
    ASSERT_TRUE(desktop.openAll());
    // The hook only posts a message: running stays true until the loop handles it.
    desktop.app.hooks.postVRQuit();
    EXPECT_TRUE(desktop.app.running);
    EXPECT_TRUE(desktop.runUntil([&] { return !desktop.app.running; }));
}

TEST(WindowTest, MessageImGuiConsumesReturnsOne) {
    DesktopRig desktop;
    ASSERT_TRUE(desktop.openAll());
    apps::showMainWindow(desktop.desktop.hwnd);
    // ImGui draws its own cursor then and takes the system one away; the
    // default handling would set the class's arrow.
    ImGui::GetIO().MouseDrawCursor = true;
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));

    // A return of 1 means the message was handled and not passed to the default handling, so the
    // cursor stays as ImGui set it, null.
    EXPECT_EQ(desktop.send(WM_SETCURSOR, reinterpret_cast<WPARAM>(desktop.desktop.hwnd),
                           MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
              1);
    EXPECT_EQ(GetCursor(), nullptr);
}

// failures gives each driver type's scripted result, and tried is the order of driver types the
// seam must see.
struct DeviceCase {
    std::string name;
    std::map<D3D_DRIVER_TYPE, HRESULT> failures;
    std::vector<D3D_DRIVER_TYPE> tried;
    bool created;
};

class DeviceCreationTest : public testing::TestWithParam<DeviceCase> {};

// Only DXGI_ERROR_UNSUPPORTED on hardware leads to a WARP attempt; any other failure ends
// creation. The four globals must all be set or all be null, and creation logs nothing in any
// case.
TEST_P(DeviceCreationTest, RetriesOnWarpOnlyWhenTheHardwareIsUnsupported) {
    const DeviceCase& param = GetParam();
    DesktopRig desktop;
    ScriptedDirect3DSeam seam;
    seam.deviceFailures = param.failures;
    ASSERT_TRUE(desktop.openWindow());
    StderrCapture log;

    EXPECT_EQ(apps::createDeviceD3D(desktop.desktop.hwnd), param.created);

    EXPECT_THAT(seam.driverTypes, ElementsAreArray(param.tried));
    EXPECT_EQ(apps::d3dDevice != nullptr, param.created);
    EXPECT_EQ(apps::d3dDeviceContext != nullptr, param.created);
    EXPECT_EQ(apps::swapChain != nullptr, param.created);
    EXPECT_EQ(apps::mainRenderTargetView != nullptr, param.created);
    EXPECT_THAT(log.messages(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Results, DeviceCreationTest,
    testing::Values(DeviceCase{"Hardware", {}, {D3D_DRIVER_TYPE_HARDWARE}, true},
                    DeviceCase{"UnsupportedHardwareRunsOnWarp",
                               {{D3D_DRIVER_TYPE_HARDWARE, DXGI_ERROR_UNSUPPORTED}},
                               {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP},
                               true},
                    DeviceCase{"WarpFailsToo",
                               {{D3D_DRIVER_TYPE_HARDWARE, DXGI_ERROR_UNSUPPORTED}, {D3D_DRIVER_TYPE_WARP, E_FAIL}},
                               {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP},
                               false},
                    DeviceCase{"OtherFailureNoRetry", {{D3D_DRIVER_TYPE_HARDWARE, E_FAIL}}, {D3D_DRIVER_TYPE_HARDWARE},
                               false},
                    DeviceCase{"OutOfMemoryNoRetry",
                               {{D3D_DRIVER_TYPE_HARDWARE, E_OUTOFMEMORY}},
                               {D3D_DRIVER_TYPE_HARDWARE},
                               false}),
    CaseName());

// step is a pointer to the seam member that scripts one call's result, so one test body covers
// three calls; viewAfterFailure records that a failed ResizeBuffers leaves the old view in place
// while the other two leave none.
struct RenderTargetCase {
    std::string name;
    HRESULT ScriptedDirect3DSeam::*step;
    HRESULT result;
    bool viewAfterFailure;
    std::string error;
};

class RenderTargetFailureTest : public ShownWindowTest, public testing::WithParamInterface<RenderTargetCase> {};

// Each failure leaves no view and one Error line; frames then draw nothing
// (binding a null view would crash) until a later pass or resize makes it again.
TEST_P(RenderTargetFailureTest, LeavesNoViewUntilALaterPassMakesIt) {
    const RenderTargetCase& param = GetParam();
    StderrCapture log;

    seam.*param.step = param.result;
    desktop.send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(480, 560));
    EXPECT_EQ(apps::mainRenderTargetView != nullptr, param.viewAfterFailure);
    // Two frames while the call still fails must add no second error line.
    apps::drawFrame(desktop.app);
    apps::drawFrame(desktop.app);
    EXPECT_THAT(log.messages(), ElementsAre("[ERROR] " + param.error));

    seam.*param.step = S_OK;
    // Once the call succeeds, the next frame alone makes the view again.
    apps::drawFrame(desktop.app);
    EXPECT_NE(apps::mainRenderTargetView, nullptr);

    // A resize that fails followed by one that succeeds must restore the view without any frame in
    // between.
    seam.*param.step = param.result;
    desktop.send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(480, 560));
    seam.*param.step = S_OK;
    desktop.send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(500, 580));
    EXPECT_NE(apps::mainRenderTargetView, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, RenderTargetFailureTest,
    testing::Values(RenderTargetCase{"GetBuffer", &ScriptedDirect3DSeam::getBufferResult, kRemoved, false,
                                     "IDXGISwapChain::GetBuffer failed: -2005270523"},
                    RenderTargetCase{"CreateRenderTargetView", &ScriptedDirect3DSeam::createViewResult, E_OUTOFMEMORY,
                                     false, "ID3D11Device::CreateRenderTargetView failed: -2147024882"},
                    RenderTargetCase{"ResizeBuffers", &ScriptedDirect3DSeam::resizeResult, kRemoved, true,
                                     "IDXGISwapChain::ResizeBuffers failed: -2005270523"}),
    CaseName());

// Capture initialises COM multithreaded on this thread after all of this.
TEST(WindowTest, NothingBeforeCaptureMakesTheThreadSingleThreaded) {
    DesktopRig desktop;
    ASSERT_TRUE(desktop.openAll());
    apps::addTrayIcon(desktop.desktop);
    apps::showMainWindow(desktop.desktop.hwnd);
    int frames = 0;
    desktop.runUntil([&] { return ++frames > 3; });

    // S_OK or S_FALSE means the thread can join the multithreaded apartment; RPC_E_CHANGED_MODE
    // would show that an earlier step had made it single-threaded. CoUninitialize only balances a
    // successful call.
    const HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    EXPECT_TRUE(joined == S_OK || joined == S_FALSE) << joined;
    if (SUCCEEDED(joined)) {
        CoUninitialize();
    }
}

// What Present reports decides the pass: occluded and lost passes are skipped
// ones, a lost device (one Error line) is made again with its view, and the
// next pass presents.
struct PresentCase {
    std::string name;
    HRESULT result;
    apps::PassEnd end;
    std::vector<std::string> log;
    // Devices made through the seam, counted by its swap chain descriptions: 1 is the start-up
    // device alone, 2 means one was made again.
    std::size_t devicesMade;
};

class PresentResultTest : public ShownWindowTest, public testing::WithParamInterface<PresentCase> {};

TEST_P(PresentResultTest, DecidesThePass) {
    const PresentCase& param = GetParam();
    // The first pass must present so the scripted result is the only thing that changes on the
    // second.
    ASSERT_EQ(apps::drawFrame(desktop.app), apps::PassEnd::Presented);
    StderrCapture log;

    seam.presentResult = param.result;
    EXPECT_EQ(apps::drawFrame(desktop.app), param.end);

    EXPECT_THAT(log.messages(), ElementsAreArray(param.log));
    EXPECT_EQ(seam.descriptions.size(), param.devicesMade);
    seam.presentResult = S_OK;
    EXPECT_EQ(apps::drawFrame(desktop.app), apps::PassEnd::Presented);
    EXPECT_NE(apps::mainRenderTargetView, nullptr);
    // Present is called on all three passes in every row, including the pass right after a device
    // was made again.
    EXPECT_EQ(seam.presents, 3);
}

// An occluded window skips the pass without a line. DXGI_ERROR_INVALID_CALL is logged nowhere and
// paced as a presented frame. A removed or reset device skips the pass with one line and a second
// device.
INSTANTIATE_TEST_SUITE_P(
    Results, PresentResultTest,
    testing::Values(PresentCase{"Shown", S_OK, apps::PassEnd::Presented, {}, 1},
                    PresentCase{"Occluded", DXGI_STATUS_OCCLUDED, apps::PassEnd::Skipped, {}, 1},
                    PresentCase{"OtherFailurePacedAsAFrame", DXGI_ERROR_INVALID_CALL, apps::PassEnd::Presented, {}, 1},
                    PresentCase{"DeviceRemoved",
                                kRemoved,
                                apps::PassEnd::Skipped,
                                {"[ERROR] IDXGISwapChain::Present failed: -2005270523"},
                                2},
                    PresentCase{"DeviceReset",
                                DXGI_ERROR_DEVICE_RESET,
                                apps::PassEnd::Skipped,
                                {"[ERROR] IDXGISwapChain::Present failed: -2005270521"},
                                2}),
    CaseName());

// ImGui's font texture and buffers belong to a device: drawn with the old
// one's they would draw nothing, or crash.
TEST_F(ShownWindowTest, LostDeviceIsMadeAgainWithImGuisObjectsOnIt) {
    ASSERT_EQ(apps::drawFrame(desktop.app), apps::PassEnd::Presented);

    seam.presentResult = kRemoved;
    ASSERT_EQ(apps::drawFrame(desktop.app), apps::PassEnd::Skipped);
    seam.presentResult = S_OK;
    ASSERT_EQ(apps::drawFrame(desktop.app), apps::PassEnd::Presented);

    auto* fontView = static_cast<ID3D11ShaderResourceView*>(ImGui::GetIO().Fonts->TexID);
    ASSERT_NE(fontView, nullptr);
    ID3D11Device* owner = nullptr;
    fontView->GetDevice(&owner);
    // The font texture's device must be the new one, so ImGui's device objects were made again on
    // it.
    EXPECT_EQ(owner, apps::d3dDevice);
    // GetDevice adds a reference to the device it returns; this release balances it.
    owner->Release();
    DXGI_SWAP_CHAIN_DESC description{};
    ASSERT_EQ(apps::swapChain->GetDesc(&description), S_OK);
    EXPECT_EQ(description.OutputWindow, desktop.desktop.hwnd);
}

// While no device can be made every pass is a skipped one that tries again,
// without a line each; the WARP retry holds as at start-up; a resize waits
// for the device; the teardown copes with a device still lost.
TEST_F(ShownWindowTest, LostDeviceThatCannotBeMadeSkipsPassesUntilItCan) {
    ASSERT_EQ(apps::drawFrame(desktop.app), apps::PassEnd::Presented);
    StderrCapture log;
    const std::map<D3D_DRIVER_TYPE, HRESULT> nothingWorks = {{D3D_DRIVER_TYPE_HARDWARE, DXGI_ERROR_UNSUPPORTED},
                                                             {D3D_DRIVER_TYPE_WARP, E_FAIL}};

    seam.deviceFailures = nothingWorks;
    seam.presentResult = kRemoved;
    // Present reports the loss, and remaking the device fails on both driver types, so the pass is
    // skipped.
    EXPECT_EQ(apps::drawFrame(desktop.app), apps::PassEnd::Skipped);
    seam.presentResult = S_OK;
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_EQ(apps::drawFrame(desktop.app), apps::PassEnd::Skipped);
    }
    EXPECT_EQ(apps::d3dDevice, nullptr);
    const int resizes = seam.resizes;
    EXPECT_EQ(desktop.send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(480, 560)), 0);
    // Without a device a resize must not reach ResizeBuffers.
    EXPECT_EQ(seam.resizes, resizes);
    // Only the first presented pass and the failing one reached Present; passes without a device
    // do not call it.
    EXPECT_EQ(seam.presents, 2);
    // Three more failed attempts added no lines: one line for the Present failure and one for the
    // failed creation (E_FAIL on WARP).
    EXPECT_THAT(log.messages(), ElementsAre("[ERROR] IDXGISwapChain::Present failed: -2005270523",
                                            "[ERROR] D3D11CreateDeviceAndSwapChain failed: -2147467259"));

    seam.deviceFailures = {{D3D_DRIVER_TYPE_HARDWARE, DXGI_ERROR_UNSUPPORTED}};
    // With only hardware failing, the pass remakes the device on WARP and presents.
    EXPECT_EQ(apps::drawFrame(desktop.app), apps::PassEnd::Presented);
    EXPECT_EQ(seam.driverTypes.back(), D3D_DRIVER_TYPE_WARP);
    EXPECT_NE(apps::mainRenderTargetView, nullptr);

    seam.deviceFailures = nothingWorks;
    seam.presentResult = kRemoved;
    EXPECT_EQ(apps::drawFrame(desktop.app), apps::PassEnd::Skipped);
    // A new run of failures logs its Present and creation lines again, making four in all.
    EXPECT_EQ(log.messages().size(), 4u);
}

struct RestoreCase {
    std::string name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class ShowAfterMinimiseTest : public testing::TestWithParam<RestoreCase> {};

// A minimise that comes as WM_SIZE (a shortcut that starts minimised,
// "minimise all") leaves a hidden window that is still iconic.
TEST_P(ShowAfterMinimiseTest, RestoresTheWindow) {
    // SW_MINIMIZE arrives as a minimised WM_SIZE, which hides the window to the tray while it
    // stays iconic.
    DesktopRig desktop;
    ASSERT_TRUE(desktop.openAll());
    apps::addTrayIcon(desktop.desktop);
    const HWND hwnd = desktop.desktop.hwnd;
    apps::showMainWindow(hwnd);
    ShowWindow(hwnd, SW_MINIMIZE);
    ASSERT_FALSE(visible(desktop));
    ASSERT_TRUE(IsIconic(hwnd));
    ASSERT_TRUE(desktop.app.hiddenToTray);

    // Each restoring message must un-minimise the window as well as show it, at its full 500 by
    // 620, and the next frame must present.
    EXPECT_EQ(desktop.send(GetParam().message, GetParam().wParam, GetParam().lParam), 0);

    EXPECT_TRUE(visible(desktop));
    EXPECT_FALSE(IsIconic(hwnd));
    EXPECT_FALSE(desktop.app.hiddenToTray);
    RECT frame{};
    GetWindowRect(hwnd, &frame);
    EXPECT_EQ(frame.right - frame.left, 500);
    EXPECT_EQ(frame.bottom - frame.top, 620);
    EXPECT_EQ(apps::drawFrame(desktop.app), apps::PassEnd::Presented);
}

INSTANTIATE_TEST_SUITE_P(
    Shows, ShowAfterMinimiseTest,
    testing::Values(RestoreCase{"ShowCommandOfMenuOrSecondStart", WM_COMMAND, apps::ID_TRAY_SHOW, 0},
                    RestoreCase{"DoubleClick", apps::WM_TRAYICON, 0, trayMouse(WM_LBUTTONDBLCLK)}),
    CaseName());

TEST_F(ShownWindowTest, FailedResizesAreLoggedOncePerRunOfFailures) {
    StderrCapture log;
    const int resizesBefore = seam.resizes;
    const auto resizeTo = [&](int width) { desktop.send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, 500)); };

    seam.resizeResult = kRemoved;
    resizeTo(400);
    resizeTo(420);
    resizeTo(440);
    seam.resizeResult = S_OK;
    resizeTo(460);
    seam.resizeResult = E_OUTOFMEMORY;
    resizeTo(480);
    resizeTo(490);

    // Every resize still calls ResizeBuffers; only the log is limited.
    EXPECT_EQ(seam.resizes - resizesBefore, 6);
    // Three failures give one line, a success ends that run, and two failures with another code
    // give one more.
    EXPECT_THAT(log.messages(), ElementsAre("[ERROR] IDXGISwapChain::ResizeBuffers failed: -2005270523",
                                            "[ERROR] IDXGISwapChain::ResizeBuffers failed: -2147024882"));
}

// A device removed between two frames fails the view of a resize before any
// Present reports it: asked why, it is made again.
TEST_F(ShownWindowTest, RemovedDeviceThatFailsTheViewIsMadeAgain) {
    ASSERT_EQ(apps::drawFrame(desktop.app), apps::PassEnd::Presented);
    StderrCapture log;

    // The seam marks the device removed with DXGI_ERROR_DEVICE_HUNG as its reason; no Present runs
    // before the resize.
    seam.removeDevice(apps::d3dDevice, DXGI_ERROR_DEVICE_HUNG);
    desktop.send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(480, 560));
    ASSERT_EQ(apps::mainRenderTargetView, nullptr);
    // The pass after the failed view makes the device again and is skipped; the pass after that
    // presents.
    EXPECT_EQ(apps::drawFrame(desktop.app), apps::PassEnd::Skipped);
    EXPECT_EQ(apps::drawFrame(desktop.app), apps::PassEnd::Presented);

    EXPECT_EQ(seam.descriptions.size(), 2u);
    // The GetBuffer failure and the removal reason both carry the hung code, each logged once.
    EXPECT_THAT(log.messages(), ElementsAre("[ERROR] IDXGISwapChain::GetBuffer failed: -2005270522",
                                            "[ERROR] ID3D11Device::GetDeviceRemovedReason failed: -2005270522"));
}

}  // namespace
}  // namespace ravelt::tests
