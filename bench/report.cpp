/*
 * Runs registered Google Benchmark cases and turns them into summary rows. `MedianReporter` sees
 * each batch of runs, records every repetition's real time in seconds by benchmark name and prints
 * only medians, errors and single runs. `runSideBySide` puts the default flags ahead of the
 * caller's, runs everything through that reporter and hands back its medians, so they exist only
 * once all benchmarks have run. `tableRow` and `timeRow` print those figures and append them to
 * the table file.
 */
#include "report.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <unistd.h>

namespace bench {

namespace {

// Keeps every repetition's time and shows only the medians, one line per benchmark.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    // Colour only when standard output is a terminal.
    MedianReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        std::vector<Run> shown;
        for (const Run& run : runs) {
            if (run.error_occurred) {
                shown.push_back(run);
                continue;
            }
            if (run.run_type == Run::RT_Iteration) {
                // The adjusted time is in the run's own unit; dividing by the unit's multiplier
                // gives seconds: 12 ms divided by 1e3 is 0.012 s.
                times_[run.run_name.function_name].push_back(run.GetAdjustedRealTime() /
                                                             benchmark::GetTimeUnitMultiplier(run.time_unit));
                // With repetitions, each one is recorded but not printed; the library's median row
                // stands for them.
                if (run.repetitions <= 1)
                    shown.push_back(run);
            } else if (run.aggregate_name == "median") {
                shown.push_back(run);
            }
        }
        // A batch of only other aggregates, such as mean or stddev, prints nothing.
        if (!shown.empty())
            ConsoleReporter::ReportRuns(shown);
    }

    std::map<std::string, double> medians() const
    {
        std::map<std::string, double> result;
        for (const auto& [name, times] : times_)
            result[name] = median(times);
        return result;
    }

private:
    std::map<std::string, std::vector<double>> times_;
};

}  // namespace

Medians runSideBySide(int argc, char** argv, int repetitions)
{
    // The defaults come before the caller's flags, so a flag given again on the command line takes
    // effect over them.
    std::vector<std::string> flags = {argv[0], "--benchmark_repetitions=" + std::to_string(repetitions),
                                      "--benchmark_enable_random_interleaving=true"};
    for (int i = 1; i < argc; ++i)
        flags.emplace_back(argv[i]);
    std::vector<char*> arguments;
    // The pointers point into `flags`, which must outlive every use of `arguments`; the trailing
    // null keeps the argv shape.
    for (std::string& flag : flags)
        arguments.push_back(flag.data());
    int count = int(arguments.size());
    arguments.push_back(nullptr);

    benchmark::Initialize(&count, arguments.data());
    // Unknown flags end the program with status 2.
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        std::exit(2);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return Medians(reporter.medians());
}

void tableRow(const std::string& what, const std::string& ours, const std::string& reference, const std::string& ratio)
{
    std::printf("%-48s %12s %12s %8s\n", what.c_str(), ours.c_str(), reference.c_str(), ratio.c_str());
    std::fflush(stdout);
    // The file is opened for appending on each call, one tab-separated line per row.
    if (const char* table = std::getenv("TARVELIN_BENCH_TABLE"))
        std::ofstream(table, std::ios::app) << what << '\t' << ours << '\t' << reference << '\t' << ratio << '\n';
}

void timeRow(const std::string& what, double ours, double reference)
{
    // A missing time (-1 from `Medians`) or zero prints "-", and then so does the ratio.
    const bool both = ours > 0 && reference > 0;
    tableRow(what, ours > 0 ? formatSeconds(ours) : "-", reference > 0 ? formatSeconds(reference) : "-",
             both ? formatRatio(ours / reference) : "-");
}

std::string formatSeconds(double seconds)
{
    char text[32];
    // 2.5 gives "2.50 s", 0.0123 gives "12.3 ms", 2.5e-5 gives "25 us".
    if (seconds >= 1)
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    else if (seconds >= 1e-3)
        std::snprintf(text, sizeof text, "%.3g ms", seconds * 1e3);
    else
        std::snprintf(text, sizeof text, "%.3g us", seconds * 1e6);
    return text;
}

std::string formatRatio(double ratio)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", ratio);
    return text;
}

double median(std::vector<double> values)
{
    // -1 for no values, the same mark `Medians` uses for a benchmark that did not run.
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // An odd count takes the middle value; an even one averages the two middle ones: {1, 2, 3, 4}
    // gives 2.5.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace bench
