// assets-bench: answers per second for each asset of the table through the
// handler's answer function, against bare Brotli decompression of the same
// stream into a buffer of the right size (what any no-cache design must pay).
// After the runs it prints, per asset, answer time / decompression time from
// interleaved batches of the two, and the stored and plain bytes of the whole
// table.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>


#include "assets-bench-table.h"
#include "platform/assets/answer.h"
#include "thread_time.h"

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

platform::AssetAnswer answer_once(const std::string& url) {
    static const platform::AssetOrigin origin = platform::scheme_asset_origin("app");
    return platform::answer_asset_request(context(), origin, url, "https://localhost");
}

bool decompress_once(std::string_view stored, std::string& plain) {
    std::size_t size = plain.size();
    auto result = BrotliDecoderDecompress(stored.size(), reinterpret_cast<const std::uint8_t*>(stored.data()),
                                          &size, reinterpret_cast<std::uint8_t*>(plain.data()));
    return result == BROTLI_DECODER_RESULT_SUCCESS && size == plain.size();
}

void answer(benchmark::State& state, std::string url) {
    for (auto _ : state) {
        platform::AssetAnswer a = answer_once(url);
        benchmark::DoNotOptimize(a.body.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void decompress(benchmark::State& state, std::string_view stored, std::size_t plain_size) {
    std::string plain(plain_size, '\0');
    for (auto _ : state) {
        if (!decompress_once(stored, plain)) state.SkipWithError("bad stream");
        benchmark::DoNotOptimize(plain.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// Answer time / decompression time for one asset: short batches of each in
// turn, so that both see the same load, and each side's fastest batch.
double interleaved_ratio(const std::string& url, std::string_view stored, std::size_t plain_size) {
    std::string plain(plain_size, '\0');
    const double one = bench::thread_seconds();
    decompress_once(stored, plain);
    const int passes = std::max(1, static_cast<int>(0.001 / std::max(bench::thread_seconds() - one, 1e-9)));
    double answering = 1e30, decompressing = 1e30;
    for (int round = 0; round < 300; ++round) {
        double start = bench::thread_seconds();
        for (int pass = 0; pass < passes; ++pass) {
            platform::AssetAnswer a = answer_once(url);
            benchmark::DoNotOptimize(a.body.data());
        }
        answering = std::min(answering, bench::thread_seconds() - start);
        start = bench::thread_seconds();
        for (int pass = 0; pass < passes; ++pass) {
            decompress_once(stored, plain);
            benchmark::DoNotOptimize(plain.data());
        }
        decompressing = std::min(decompressing, bench::thread_seconds() - start);
    }
    return answering / decompressing;
}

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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nTable packed from %s\n", PACKED_FOLDER);
    std::printf("%-36s %10s %10s %8s %18s\n", "key", "stored", "plain", "stored%",
                "answer / brotli");
    for (const platform::AssetEntry& entry : table.entries) {
        const auto& [stored, plain] = sizes[std::string(entry.key)];
        const std::string key(entry.key);
        const double ratio = interleaved_ratio("app://localhost" + key, entry.stored, plain);
        std::printf("%-36s %10zu %10zu %7.1f%% %18.2f\n", key.c_str(), stored, plain, 100.0 * stored / plain, ratio);
    }
    std::printf("%-36s %10zu %10zu %7.1f%%\n", "whole table", stored_total, plain_total,
                100.0 * stored_total / plain_total);
    return 0;
}
