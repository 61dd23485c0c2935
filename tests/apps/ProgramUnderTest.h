#pragma once
// A Windows program started as a user's shell would start it, from its own
// folder, with its standard error read line by line: each line is kept with
// the steady-clock time it arrived, so that what the program logs can be laid
// beside what this process saw.

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ravelt::tests {

struct ProgramLine {
    std::int64_t arrivalNs;
    std::string text;
};

class ProgramUnderTest {
public:
    // Each line also goes to `echo` as it arrives (on the reading thread).
    explicit ProgramUnderTest(std::function<void(const ProgramLine&)> echo = {});
    ~ProgramUnderTest();
    ProgramUnderTest(const ProgramUnderTest&) = delete;
    ProgramUnderTest& operator=(const ProgramUnderTest&) = delete;

    bool start(const std::filesystem::path& program);
    // True once the program has ended within the limit; its exit code is then in `code`.
    bool waitForEnd(std::chrono::milliseconds limit, DWORD& code);
    void terminate();

    std::vector<ProgramLine> lines() const;
    // The first line from `fromNs` on that contains `text`, waiting up to the limit.
    bool awaitLine(const std::string& text, std::int64_t fromNs, std::chrono::milliseconds limit,
                   ProgramLine* found = nullptr) const;

private:
    void readLines(HANDLE pipe);

    std::function<void(const ProgramLine&)> echo;
    PROCESS_INFORMATION process{};
    std::thread reader;
    mutable std::mutex mutex;
    std::vector<ProgramLine> received;
};

}  // namespace ravelt::tests
