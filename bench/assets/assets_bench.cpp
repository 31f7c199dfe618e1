// assets-bench: answers per second for each asset of the table through the
// handler's answer function, against bare Brotli decompression of the same
// stream into a buffer of the right size (what any no-cache design must pay).
// After the runs it prints, per asset, answer time / decompression time, and
// the stored and plain bytes of the whole table.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include <unistd.h>

#include "assets-bench-table.h"
#include "platform/assets/answer.h"

namespace {

const platform::AssetTableData& table = bench_assets::asset_table;

const platform::Context& context() {
    static const platform::Context context = [] {
        platform::Context c;
        c.asset_scheme = "app";
        c.assets = std::make_unique<platform::AssetTable>(table);
        return c;
    }();
    return context;
}

void answer(benchmark::State& state, std::string url) {
    const platform::AssetOrigin origin = platform::scheme_asset_origin("app");
    for (auto _ : state) {
        platform::AssetAnswer a = platform::answer_asset_request(context(), origin, url, "https://localhost");
        benchmark::DoNotOptimize(a.body.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void decompress(benchmark::State& state, std::string_view stored, std::size_t plain_size) {
    std::string plain(plain_size, '\0');
    for (auto _ : state) {
        std::size_t size = plain.size();
        auto result = BrotliDecoderDecompress(stored.size(),
                                              reinterpret_cast<const std::uint8_t*>(stored.data()),
                                              &size, reinterpret_cast<std::uint8_t*>(plain.data()));
        if (result != BROTLI_DECODER_RESULT_SUCCESS || size != plain_size) state.SkipWithError("bad stream");
        benchmark::DoNotOptimize(plain.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// Keeps each run's processor time per iteration by name (steadier than wall
// time on a shared machine), and prints as usual.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    RecordingReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                seconds[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
    std::size_t stored_total = 0, plain_total = 0;
    std::map<std::string, std::pair<std::size_t, std::size_t>> sizes;
    for (const platform::AssetEntry& entry : table.entries) {
        std::size_t plain = platform::decompress_asset(entry.stored).value_or("").size();
        std::string key(entry.key);
        sizes[key] = {entry.stored.size(), plain};
        stored_total += entry.stored.size();
        plain_total += plain;
        benchmark::RegisterBenchmark(("answer" + key).c_str(), answer, "app://localhost" + key);
        benchmark::RegisterBenchmark(("brotli" + key).c_str(), decompress, entry.stored, plain);
    }

    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nTable packed from %s\n", PACKED_FOLDER);
    std::printf("%-36s %10s %10s %8s %18s\n", "key", "stored", "plain", "stored%",
                "answer / brotli");
    for (const auto& [key, size] : sizes) {
        auto a = reporter.seconds.find("answer" + key), b = reporter.seconds.find("brotli" + key);
        std::printf("%-36s %10zu %10zu %7.1f%%", key.c_str(), size.first, size.second,
                    100.0 * size.first / size.second);
        if (a != reporter.seconds.end() && b != reporter.seconds.end())
            std::printf(" %18.2f", a->second / b->second);
        std::printf("\n");
    }
    std::printf("%-36s %10zu %10zu %7.1f%%\n", "whole table", stored_total, plain_total,
                100.0 * stored_total / plain_total);
    return 0;
}
