#pragma once
// Feeds the test microphone "Desk_Microphone": a PulseAudio pipe source that
// reads signed 16-bit mono samples at 48 kHz from the FIFO named by
// RAVELT_PULSE_PIPE (set by scripts/windows-test-env.sh). The source delivers
// audio only while samples are written, as fast as they are written.
// Given RAVELT_PULSE_SINK_PIPE instead, it plays into the "Ostrel" microphone
// as the samples are written.

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace ravelt::tests {

class PulsePipe {
public:
    static const char* path(const char* variable = "RAVELT_PULSE_PIPE") { return std::getenv(variable); }

    explicit PulsePipe(const char* variable = "RAVELT_PULSE_PIPE") {
        if (const char* fifo = path(variable)) {
            // Wine takes the Unix path as it is.
            handle = CreateFileA(fifo, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                 nullptr);
        }
    }
    ~PulsePipe() {
        if (isOpen()) CloseHandle(handle);
    }
    PulsePipe(const PulsePipe&) = delete;
    PulsePipe& operator=(const PulsePipe&) = delete;

    bool isOpen() const { return handle != INVALID_HANDLE_VALUE; }

    bool write(const std::int16_t* samples, std::size_t count) {
        const auto* bytes = reinterpret_cast<const char*>(samples);
        std::size_t left = count * sizeof(std::int16_t);
        while (left > 0) {
            DWORD written = 0;
            if (!WriteFile(handle, bytes, static_cast<DWORD>(left), &written, nullptr) || written == 0) return false;
            bytes += written;
            left -= written;
        }
        return true;
    }

private:
    HANDLE handle = INVALID_HANDLE_VALUE;
};

}  // namespace ravelt::tests
