// Converting a long report to CSV and listing a full data folder: the two results operations
// whose cost grows with the data.
#include "results/csv_conversion.h"
#include "results/results_folder.h"
#include "sample_report.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace {

void BM_ConvertTenThousandLineReport(benchmark::State& state)
{
    // The report is built once before the loop, so making its text is not part of the timed work.
    const std::string report = testing_support::LargeSampleReport(10000);
    for (auto _ : state) {
        const results::CsvConversion conversion = results::ConvertReportToCsv(report);
        // Keeps the optimiser from dropping a conversion whose text nobody reads.
        benchmark::DoNotOptimize(conversion.csv.data());
        if (!conversion.ok)
            state.SkipWithError(conversion.error.c_str());
    }
    // The rate counts input bytes, so a change in the size of the CSV does not alter it.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * report.size()));
}
BENCHMARK(BM_ConvertTenThousandLineReport)->Unit(benchmark::kMillisecond);

// A data folder of 5,000 reports, every other one converted.
class DataFolder {
public:
    DataFolder()
    {
        // The random number gives each run its own folder; with a shared name, one run's
        // destructor could delete files another is still listing.
        path_ = std::filesystem::temp_directory_path() / ("linkwright-bench-" + std::to_string(std::random_device()()));
        std::filesystem::create_directory(path_);
        for (int n = 1; n <= 5000; ++n) {
            // The remainder gives 50 prefixes of 100 reports each, and the suffix keeps names
            // unique: 1 and 51 give US40000001-1 and US40000001-51.
            const std::string base = "US" + std::to_string(40000000 + n % 50) + "-" + std::to_string(n);
            std::ofstream(path_ / (base + ".txt")) << "report";
            if (n % 2 == 0)
                std::ofstream(path_ / (base + ".csv")) << "csv";
        }
    }
    ~DataFolder() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

void BM_ListFiveThousandReports(benchmark::State& state)
{
    // Built outside the loop, so writing the 7,500 files is not timed.
    const DataFolder folder;
    for (auto _ : state)
        benchmark::DoNotOptimize(results::ListReports(folder.path()));
}
BENCHMARK(BM_ListFiveThousandReports)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
