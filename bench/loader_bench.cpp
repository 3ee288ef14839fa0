// Reading a section file into text for the view, against the least any reader must do: open
// the file, take its size, read it into a string.
#include "content/archive_file.h"
#include "dictionary_text.h"
#include "report.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>

namespace {

// 64 KiB, 4 MiB and 64 MiB.
constexpr std::size_t kSizes[] = {64u << 10, 4u << 20, 64u << 20};

struct Variant {
    const char* name;
    bench::LineEnd lineEnd;
};
// The archive's own line ends, and lone LFs that the loader has to turn into CR LF.
constexpr Variant kVariants[] = {{"CR LF", bench::LineEnd::CrLf}, {"LF", bench::LineEnd::Lf}};

// Bare names, written to and read from the scratch directory that `main` enters.
std::string fileName(const Variant& variant, std::size_t size)
{
    return std::string(variant.lineEnd == bench::LineEnd::CrLf ? "crlf-" : "lf-") + std::to_string(size) + ".Z";
}

// The shared key: registration names at 581 and 585 and the lookups at 597 must build it the same
// way, with the same "loader " or "read " prefix.
std::string caseName(const Variant& variant, std::size_t size)
{
    return bench::sizeName(size) + ", " + variant.name;
}

// The name is taken by value, as the benchmark keeps it after `main`'s loop variable is gone.
void load(benchmark::State& state, std::string name)
{
    for (auto _ : state) {
        // Gets the largest `std::size_t` as its second argument; `DoNotOptimize` keeps the result
        // from being dropped.
        std::string text = content::loadTextFile(name, std::numeric_limits<std::size_t>::max());
        benchmark::DoNotOptimize(text.data());
    }
}

void readPlain(benchmark::State& state, std::string name)
{
    for (auto _ : state) {
        std::string bytes = bench::readWholeFile(name);
        benchmark::DoNotOptimize(bytes.data());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    bench::ScratchDirectory scratch;
    scratch.enter();
    for (const Variant& variant : kVariants) {
        for (const std::size_t size : kSizes) {
            const std::string name = fileName(variant, size);
            // The seed depends only on the size, so the CR LF and LF files of one size hold the
            // same entries and differ in their line ends and where they are cut.
            bench::writeFile(name, bench::dictionaryText(size, variant.lineEnd, {}, unsigned(size)));
            benchmark::RegisterBenchmark(("loader " + caseName(variant, size)).c_str(), load, name)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.1)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("read " + caseName(variant, size)).c_str(), readPlain, name)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.1)
                ->UseRealTime();
        }
    }

    // Five repetitions each, shuffled so that the two readers of a case run under the same load.
    const bench::Medians time = bench::runSideBySide(argc, argv, 5);
    std::printf("\n");
    for (const Variant& variant : kVariants) {
        for (const std::size_t size : kSizes) {
            const std::string what = caseName(variant, size);
            bench::timeRow("load file " + what + " (vs read)", time["loader " + what], time["read " + what]);
        }
    }
    return 0;
}
