// URL parsing cost, per URL: over every input of the URL test data that
// parses, over typical navigation targets, and for the navigation test's
// whole question (parse, origin, compare with the public origin). A copy of
// each target text is the in-run baseline the others are read against.
//
// After those runs it parses both input sets with the library and with the
// anchor parser (anchor.h) in interleaved batches and prints the time per
// URL of each and the ratio library / anchor. A build without the anchor
// prints the library's times alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "thread_time.h"
#include "url/url.h"

#ifdef URL_BENCH_ANCHOR
#include "anchor.h"
#endif

namespace {

struct Case {
    std::string input;
    std::optional<url::Url> base;
#ifdef URL_BENCH_ANCHOR
    anchor::BasePtr anchor_base;
#endif
};

// Every case of urltestdata.json that parses, read at run time.
const std::vector<Case>& conformance_cases() {
    static const std::vector<Case> cases = [] {
        std::vector<Case> result;
        const std::string path = URL_TEST_DATA;
        std::ifstream file(path);
        auto tests = file ? nlohmann::json::parse(file, nullptr, false) : nlohmann::json();
        if (!tests.is_array()) {
            std::fprintf(stderr, "%s: cannot read the URL test data\n", path.c_str());
            std::exit(1);
        }
        for (const auto& test : tests) {
            if (!test.is_object() || !test["input"].is_string()) continue;
            Case c;
            c.input = test["input"].get<std::string>();
            if (test["base"].is_string()) {
                auto base = url::parse(test["base"].get<std::string>());
                if (!base) continue;
                c.base = std::move(base.value());
            }
            if (!url::parse(c.input, c.base ? &*c.base : nullptr)) continue;
#ifdef URL_BENCH_ANCHOR
            // Both parsers get the same inputs: those that both accept.
            if (test["base"].is_string()) {
                c.anchor_base = anchor::parse_base(test["base"].get<std::string>());
                if (!c.anchor_base) continue;
            }
            if (!anchor::parse(c.input, c.anchor_base.get())) continue;
#endif
            result.push_back(std::move(c));
        }
        return result;
    }();
    return cases;
}

const std::vector<std::string> navigation_targets = {
    "https://orvanta.example.com/",
    "https://orvanta.example.com/api/v1/setup/status",
    "https://orvanta.example.com/login?next=%2Fcompany",
    "https://orvanta.example.com/company#settings",
    "https://orvanta.example.com:443/assets/index-4f9a2c.js",
    "https://orvanta.example.com/company/users?page=2&sort=name#top",
    "https://ORVANTA.example.com/Company/Settings/",
    "https://orvanta.example.com/a/b/../c/./d?x=1",
    "https://orvanta.example.com/%D0%BE%D1%82%D1%87%D1%91%D1%82%D1%8B/2024?format=pdf",
    "https://user:pass@orvanta.example.com/",
    "https://www.example.org/docs/getting-started?ref=orvanta",
    "https://accounts.example.net/oauth/authorize?client_id=abc123&redirect_uri=https%3A%2F%2F"
    "orvanta.example.com%2Fcallback&scope=openid%20profile&state=xyz",
    "http://orvanta.example.com/",
    "https://orvanta.example.com:8443/",
    "https://cdn.example-static.com/fonts/inter-var.woff2?v=3.19",
    "https://example.com/search?q=url+standard&hl=ru#results",
    "https://пример.рф/страница?q=тест",
    "https://192.168.10.20/admin",
    "https://[2001:db8::1]/status",
    "https://news.example.co.uk/world/2024/05/article-title-with-many-words.html?utm_source=feed#comments",
};

void count_urls(benchmark::State& state, std::size_t per_iteration) {
    const auto urls = static_cast<double>(per_iteration);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * per_iteration));
    state.counters["time_per_url"] = benchmark::Counter(
        urls, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CopyTargetText(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& target : navigation_targets) {
            std::string copy = target;
            benchmark::DoNotOptimize(copy.data());
        }
    }
    count_urls(state, navigation_targets.size());
}
BENCHMARK(BM_CopyTargetText);

void BM_ParseConformanceInputs(benchmark::State& state) {
    const auto& cases = conformance_cases();
    for (auto _ : state) {
        for (const auto& c : cases) {
            auto parsed = url::parse(c.input, c.base ? &*c.base : nullptr);
            benchmark::DoNotOptimize(parsed);
        }
    }
    count_urls(state, cases.size());
}
BENCHMARK(BM_ParseConformanceInputs);

void BM_ParseNavigationTargets(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& target : navigation_targets) {
            auto parsed = url::parse(target);
            benchmark::DoNotOptimize(parsed);
        }
    }
    count_urls(state, navigation_targets.size());
}
BENCHMARK(BM_ParseNavigationTargets);

void BM_HrefOfNavigationTargets(benchmark::State& state) {
    std::vector<url::Url> parsed;
    for (const auto& target : navigation_targets) parsed.push_back(url::parse(target).value());
    for (auto _ : state) {
        for (const auto& u : parsed) {
            std::string href = u.href();
            benchmark::DoNotOptimize(href.data());
        }
    }
    count_urls(state, parsed.size());
}
BENCHMARK(BM_HrefOfNavigationTargets);

// The navigation test's question: is this text a URL of the public origin?
void BM_NavigationTest(benchmark::State& state) {
    const url::Origin public_origin = url::parse("https://orvanta.example.com/").value().origin();
    std::size_t allowed = 0;
    for (auto _ : state) {
        for (const auto& target : navigation_targets) {
            auto parsed = url::parse(target);
            allowed += parsed && parsed->origin() == public_origin;
        }
    }
    benchmark::DoNotOptimize(allowed);
    count_urls(state, navigation_targets.size());
}
BENCHMARK(BM_NavigationTest);

// One side of the comparison: parses every input of a set once.
struct Side {
    const char* name;
    void (*parse_all)(const std::vector<Case>&);
};

void library_parse_all(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        auto parsed = url::parse(c.input, c.base ? &*c.base : nullptr);
        benchmark::DoNotOptimize(parsed);
    }
}

#ifdef URL_BENCH_ANCHOR
void anchor_parse_all(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        bool parsed = anchor::parse(c.input, c.anchor_base.get());
        benchmark::DoNotOptimize(parsed);
    }
}
#endif

// Short batches of each side in turn, so that both see the same load;
// each side's fastest batch (the least disturbed) gives its time per URL,
// in nanoseconds.
std::vector<double> interleaved_times(const std::vector<Case>& cases, const std::vector<Side>& sides) {
    // About 2 ms of the library's work per batch.
    const double one_pass = bench::thread_seconds();
    library_parse_all(cases);
    const double pass_seconds = bench::thread_seconds() - one_pass;
    const int passes = std::max(1, static_cast<int>(0.002 / std::max(pass_seconds, 1e-9)));

    std::vector<double> best(sides.size(), 1e30);
    for (int round = 0; round < 300; ++round) {
        for (std::size_t i = 0; i < sides.size(); ++i) {
            const double start = bench::thread_seconds();
            for (int pass = 0; pass < passes; ++pass) sides[i].parse_all(cases);
            best[i] = std::min(best[i], bench::thread_seconds() - start);
        }
    }
    for (double& time : best) time = time * 1e9 / (static_cast<double>(passes) * static_cast<double>(cases.size()));
    return best;
}

void compare(const char* set, const std::vector<Case>& cases) {
    std::vector<Side> sides = {{"library", library_parse_all}};
#ifdef URL_BENCH_ANCHOR
    sides.push_back({"anchor", anchor_parse_all});
#endif
    const std::vector<double> times = interleaved_times(cases, sides);
    std::printf("%-22s %4zu URLs  library %7.1f ns/URL", set, cases.size(), times[0]);
    if (times.size() > 1) std::printf("  anchor %7.1f ns/URL  library / anchor = %.2f", times[1], times[0] / times[1]);
    std::printf("\n");
}

std::vector<Case> navigation_cases() {
    std::vector<Case> cases;
    for (const auto& target : navigation_targets) {
        Case c;
        c.input = target;
        cases.push_back(std::move(c));
    }
    return cases;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
#ifdef URL_BENCH_ANCHOR
    std::printf("\nInterleaved batches, library against the anchor parser (fastest batch of each):\n");
#else
    std::printf("\nInterleaved batches (no anchor parser in this build, library only):\n");
#endif
    compare("navigation targets", navigation_cases());
    compare("URL test data inputs", conformance_cases());
    return 0;
}
