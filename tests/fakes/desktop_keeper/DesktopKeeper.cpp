// Keeps Wine's desktop process running for a whole test session. Without it
// the first window of a test program starts that process, which then holds
// the test's inherited output pipes open until it ends by itself. It says
// "ready" on its standard output once the desktop is there.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"RaveltDesktopKeeper";
    RegisterClassW(&windowClass);
    // Never shown: it only has to exist.
    if (CreateWindowExW(0, windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, instance,
                        nullptr) == nullptr) {
        return 1;
    }
    // The desktop is up once a window exists; the test environment waits for this line.
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "ready\n", 6, &written, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
    return 0;
}
