#pragma once
// Starts a program as a user's shell would, with its standard error on a pipe,
// and waits for its end: the exit code and what it wrote.

#include <windows.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace ravelt::tests {

struct ProgramRun {
    DWORD exitCode = 0;
    std::string standardError;
};

inline ProgramRun runOnce(const std::filesystem::path& program, const std::wstring& arguments) {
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
    PROCESS_INFORMATION process{};
    std::wstring commandLine = L"\"" + program.wstring() + L"\" " + arguments;
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        program.parent_path().c_str(), &startup, &process);
    CloseHandle(writeEnd);
    CloseHandle(noInput);
    if (!started) {
        CloseHandle(readEnd);
        throw std::runtime_error("CreateProcessW failed: " + std::to_string(GetLastError()));
    }

    ProgramRun run;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, chunk, sizeof(chunk), &got, nullptr) && got > 0) run.standardError.append(chunk, got);
    CloseHandle(readEnd);
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return run;
}

// Wine now and then ends a fresh process before the program runs, with an exit
// code and nothing written; every run tested here writes first, so such a start
// is made once more.
inline ProgramRun runProgram(const std::filesystem::path& program, const std::wstring& arguments) {
    ProgramRun run = runOnce(program, arguments);
    if (run.exitCode != 0 && run.standardError.empty()) run = runOnce(program, arguments);
    return run;
}

}  // namespace ravelt::tests
