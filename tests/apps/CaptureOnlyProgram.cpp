// Captures the "Ostrel" microphone as the desktop program does, dropping the
// samples, for the given number of seconds: what capture alone costs, beside
// the program's own idle figures (tests/apps/idle-figures.sh).
#include "audio/AudioCapture.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    const long seconds = argc > 1 ? std::wcstol(argv[1], nullptr, 10) : 30;
    const auto capture = ravelt::audio::createAudioCapture();
    if (!capture->selectDeviceByName(L"Ostrel")) {
        std::fprintf(stderr, "no Ostrel microphone\n");
        return 1;
    }
    capture->setAudioCallback([](const float*, std::size_t) {});
    if (!capture->start()) {
        std::fprintf(stderr, "capture did not start\n");
        return 1;
    }
    std::printf("capturing\n");
    std::fflush(stdout);
    Sleep(static_cast<DWORD>(seconds * 1000));
    capture->stop();
    return 0;
}
