#pragma once
// A console reporter that also remembers each benchmark's time per iteration,
// so that a benchmark program can print ratios between benchmarks of one run.

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ravelt::tests {

class BenchmarkTimes final : public benchmark::ConsoleReporter {
public:
    // The median of a benchmark's repetitions, or its single run.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((single || median) && !run.error_occurred) {
                nanoseconds[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
    }

    std::optional<double> time(const std::string& name) const {
        const auto found = nanoseconds.find(name);
        if (found == nanoseconds.end()) return std::nullopt;
        return found->second;
    }

private:
    std::map<std::string, double> nanoseconds;
};

}  // namespace ravelt::tests
