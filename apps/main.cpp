// Entry point of the desktop program; the window and the application object
// are wired in here as they are built.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return 0; }
