/*
 * Starts a program with its output on a pipe and runs a reader thread that splits what arrives
 * into lines, stamps each with the steady-clock time its chunk was read, echoes it and appends it
 * under the mutex. Tests then copy the lines or wait for one containing some text. The destructor
 * ends a program that is still running, closes its handles and joins the reader, whose reads end
 * once the pipe's write side is gone with the program.
 */
#include "tests/apps/ProgramUnderTest.h"

#include "tests/apps/ProgramRun.h"
#include "tests/apps/RoadProbes.h"
#include "tests/fakes/steamvr_server/RealTimeWait.h"

namespace ravelt::tests {

ProgramUnderTest::ProgramUnderTest(std::function<void(const ProgramLine&)> echoLine) : echo(std::move(echoLine)) {}

ProgramUnderTest::~ProgramUnderTest() {
    // A zero wait only checks whether the program has ended; if it has not, it is terminated with
    // exit code 1 before its handles are closed.
    if (process.hProcess != nullptr) {
        DWORD code = 0;
        if (!waitForEnd(std::chrono::milliseconds(0), code)) terminate();
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    // The pipe ends with the program, and the reader with it.
    if (reader.joinable()) reader.join();
}

bool ProgramUnderTest::start(const std::filesystem::path& program) {
    try {
        const PipedProcess started = startWithPipedOutput(program, L"");
        process = started.process;
        // The reader takes the pipe's read end and closes it itself when reading stops; start
        // returns false only when startWithPipedOutput throws.
        reader = std::thread([this, pipe = started.output] { readLines(pipe); });
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

void ProgramUnderTest::readLines(HANDLE pipe) {
    std::string pending;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        // Every line completed by one chunk gets that chunk's time, so a line split over two reads
        // is stamped when its second part arrives.
        const std::int64_t now = steadyNowNs();
        pending.append(buffer, got);
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::string text = pending.substr(0, end);
            pending.erase(0, end + 1);
            // Strips the carriage return of a CRLF ending; a last piece with no newline stays in
            // pending and is never delivered.
            if (!text.empty() && text.back() == '\r') text.pop_back();
            const ProgramLine line{now, std::move(text)};
            // The echo runs on the reader thread without the mutex held, before the line is
            // stored.
            if (echo) echo(line);
            std::lock_guard guard(mutex);
            received.push_back(line);
        }
    }
    CloseHandle(pipe);
}

bool ProgramUnderTest::waitForEnd(std::chrono::milliseconds limit, DWORD& code) {
    if (process.hProcess == nullptr) return false;
    // Returns false both when no program was started and when it is still running after the limit.
    if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) return false;
    return GetExitCodeProcess(process.hProcess, &code) != FALSE;
}

void ProgramUnderTest::terminate() {
    if (process.hProcess != nullptr) TerminateProcess(process.hProcess, 1);
}

std::vector<ProgramLine> ProgramUnderTest::lines() const {
    std::lock_guard guard(mutex);
    return received;
}

bool ProgramUnderTest::awaitLine(const std::string& text, std::int64_t fromNs, std::chrono::milliseconds limit,
                                 ProgramLine* found) const {
    // Rechecks all lines under the mutex on each poll; since received is in arrival order, the
    // first line at or after fromNs that contains the text is the one returned in found.
    return sim::waitUntil([&] {
        std::lock_guard guard(mutex);
        for (const ProgramLine& line : received) {
            if (line.arrivalNs >= fromNs && line.text.find(text) != std::string::npos) {
                if (found != nullptr) *found = line;
                return true;
            }
        }
        return false;
    }, limit);
}

}  // namespace ravelt::tests
