#pragma once
// Starts a program as a user's shell would, with its standard error on a pipe:
// either run to its end (the exit code and what it wrote), or kept running
// while a test watches its lines and windows. A program still running when
// the test gives up is killed, so that no test hangs or leaves it behind.

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace ravelt::tests {

// Generous: only a broken program takes this long.
constexpr DWORD kProgramWaitMs = 60000;
// The exit code of a program that was killed for running past its wait.
constexpr DWORD kKilledExitCode = 0xDEAD;

struct ProgramRun {
    DWORD exitCode = 0;
    std::string standardError;
};

struct PipedProcess {
    PROCESS_INFORMATION process;
    // The read end of its standard output and error; the caller closes it.
    HANDLE output;
};

// Starts the program in its own folder with its standard output and error on
// one pipe and no input; throws when the pipe or the process cannot be made.
inline PipedProcess startWithPipedOutput(const std::filesystem::path& program, const std::wstring& arguments) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) throw std::runtime_error("CreatePipe failed");
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    const HANDLE noInput = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                       OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = noInput;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION started{};
    std::wstring commandLine = L"\"" + program.wstring() + L"\" " + arguments;
    const BOOL ok = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                   program.parent_path().c_str(), &startup, &started);
    CloseHandle(writeEnd);
    CloseHandle(noInput);
    if (!ok) {
        CloseHandle(readEnd);
        throw std::runtime_error("CreateProcessW failed: " + std::to_string(GetLastError()));
    }
    return PipedProcess{started, readEnd};
}

// Polls `done` until it holds or the wait runs out; returns its last answer.
inline bool waitUntil(const std::function<bool()>& done, DWORD timeoutMs = kProgramWaitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        Sleep(20);
    }
    return true;
}

class RunningProgram {
public:
    RunningProgram(const std::filesystem::path& program, const std::wstring& arguments) {
        const PipedProcess started = startWithPipedOutput(program, arguments);
        readEnd = started.output;
        CloseHandle(started.process.hThread);
        process = started.process.hProcess;
        processId = started.process.dwProcessId;
        reader = std::thread([this] { readUntilClosed(); });
    }
    ~RunningProgram() {
        if (!hasExited()) TerminateProcess(process, kKilledExitCode);
        WaitForSingleObject(process, INFINITE);
        reader.join();
        CloseHandle(readEnd);
        CloseHandle(process);
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool hasExited() const { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }

    // Waits for the end, killing the program when the wait runs out, and for its last lines.
    ProgramRun finish(DWORD timeoutMs = kProgramWaitMs) {
        if (WaitForSingleObject(process, timeoutMs) != WAIT_OBJECT_0) TerminateProcess(process, kKilledExitCode);
        WaitForSingleObject(process, INFINITE);
        waitForOutput([](const std::string&) { return false; }, INFINITE);
        ProgramRun run;
        GetExitCodeProcess(process, &run.exitCode);
        run.standardError = standardError();
        return run;
    }

    std::string standardError() const {
        std::lock_guard lock(mutex);
        return text;
    }

    // Until `seen` holds for what it wrote so far, its standard error closes, or the wait runs out.
    bool waitForOutput(const std::function<bool(const std::string&)>& seen, DWORD timeoutMs = kProgramWaitMs) {
        std::unique_lock lock(mutex);
        const auto done = [&] { return seen(text) || closed; };
        if (timeoutMs == INFINITE) {
            changed.wait(lock, done);
        } else {
            changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
        }
        return seen(text);
    }

    // Its visible or hidden top-level window of that class, or null.
    HWND window(const wchar_t* className) const {
        for (HWND found = FindWindowExW(nullptr, nullptr, className, nullptr); found != nullptr;
             found = FindWindowExW(nullptr, found, className, nullptr)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(found, &owner);
            if (owner == processId) return found;
        }
        return nullptr;
    }

private:
    void readUntilClosed() {
        char chunk[4096];
        DWORD got = 0;
        while (ReadFile(readEnd, chunk, sizeof(chunk), &got, nullptr) && got > 0) {
            std::lock_guard lock(mutex);
            text.append(chunk, got);
            changed.notify_all();
        }
        std::lock_guard lock(mutex);
        closed = true;
        changed.notify_all();
    }

    HANDLE readEnd = nullptr;
    HANDLE process = nullptr;
    DWORD processId = 0;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::string text;
    bool closed = false;
    std::thread reader;
};

// Wine now and then ends a fresh process before the program runs, with an exit
// code and nothing written; every program tested here writes before it fails.
inline bool endedBeforeRunning(const ProgramRun& run) { return run.exitCode != 0 && run.standardError.empty(); }

inline ProgramRun runOnce(const std::filesystem::path& program, const std::wstring& arguments,
                          DWORD timeoutMs = kProgramWaitMs) {
    return RunningProgram(program, arguments).finish(timeoutMs);
}

// Such a start is made once more.
inline ProgramRun runProgram(const std::filesystem::path& program, const std::wstring& arguments,
                             DWORD timeoutMs = kProgramWaitMs) {
    ProgramRun run = runOnce(program, arguments, timeoutMs);
    if (endedBeforeRunning(run)) run = runOnce(program, arguments, timeoutMs);
    return run;
}

}  // namespace ravelt::tests
