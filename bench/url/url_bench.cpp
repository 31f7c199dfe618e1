// URL parsing cost, per URL: over every input of the URL test data that
// parses, over typical navigation targets, and for the navigation test's
// whole question (parse, origin, compare with the public origin). A copy of
// each target text is the in-run baseline the others are read against.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "url/url.h"

namespace {

struct Case {
    std::string input;
    std::optional<url::Url> base;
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
            Case c{test["input"].get<std::string>(), std::nullopt};
            if (test["base"].is_string()) {
                auto base = url::parse(test["base"].get<std::string>());
                if (!base) continue;
                c.base = std::move(base.value());
            }
            if (url::parse(c.input, c.base ? &*c.base : nullptr)) result.push_back(std::move(c));
        }
        return result;
    }();
    return cases;
}

const std::vector<std::string> kNavigationTargets = {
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
        for (const auto& target : kNavigationTargets) {
            std::string copy = target;
            benchmark::DoNotOptimize(copy.data());
        }
    }
    count_urls(state, kNavigationTargets.size());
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
        for (const auto& target : kNavigationTargets) {
            auto parsed = url::parse(target);
            benchmark::DoNotOptimize(parsed);
        }
    }
    count_urls(state, kNavigationTargets.size());
}
BENCHMARK(BM_ParseNavigationTargets);

void BM_HrefOfNavigationTargets(benchmark::State& state) {
    std::vector<url::Url> parsed;
    for (const auto& target : kNavigationTargets) parsed.push_back(url::parse(target).value());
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
        for (const auto& target : kNavigationTargets) {
            auto parsed = url::parse(target);
            allowed += parsed && parsed->origin() == public_origin;
        }
    }
    benchmark::DoNotOptimize(allowed);
    count_urls(state, kNavigationTargets.size());
}
BENCHMARK(BM_NavigationTest);

}  // namespace

BENCHMARK_MAIN();
