// Running the benchmarks side by side and the summary table they feed.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace bench {

// The median real time per iteration, in seconds, of each benchmark by its registered name;
// -1 for one that did not run (filtered out, or failed).
class Medians {
public:
    explicit Medians(std::map<std::string, double> seconds) : seconds_(std::move(seconds)) {}
    double operator[](const std::string& name) const
    {
        const auto found = seconds_.find(name);
        return found == seconds_.end() ? -1.0 : found->second;
    }

private:
    std::map<std::string, double> seconds_;
};

// Runs the registered benchmarks, `repetitions` times each unless a benchmark sets its own,
// with the repetitions of all of them shuffled together so that what is compared is measured
// under the same load. Flags on the command line (--benchmark_filter=..., ...) override these
// defaults.
Medians runSideBySide(int argc, char** argv, int repetitions);

// One row of the summary: printed, and appended as tab-separated fields to the file that
// TARVELIN_BENCH_TABLE names, where the script that runs all benchmarks collects them.
void tableRow(const std::string& what, const std::string& ours, const std::string& reference, const std::string& ratio);
// A row of two times and their ratio; either time missing (negative) leaves the ratio open.
void timeRow(const std::string& what, double ours, double reference);

std::string formatSeconds(double seconds);
std::string formatRatio(double ratio);
double median(std::vector<double> values);

}  // namespace bench
