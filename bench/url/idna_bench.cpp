// Domain to ASCII over international host names: the URL library's own
// UTS #46 against ICU's (uidna_nameToASCII_UTF8) with the same options, in the
// same run. Prints each side's time per name and the ratio library / ICU.
#include <benchmark/benchmark.h>
#include <unicode/uidna.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <string>
#include <vector>

#include "url/url.h"

namespace {

const std::vector<std::string> host_names = {
    // Cyrillic
    "пример.рф", "ПРАВИТЕЛЬСТВО.РФ", "москва.рф", "почта.укр", "сайт.бел", "xn--e1afmkfd.рф",
    "Магазин.example.com",
    // Greek
    "παράδειγμα.δοκιμή", "Ελλάδα.gr", "ΑΘΗΝΑ.ελ",
    // Arabic
    "مثال.إختبار", "موقع.وزارة-الاتصالات.مصر", "xn--mgbh0fb.إختبار", "السعودية.com",
    // Hebrew
    "דוגמה.טעסט", "בדיקה.co.il", "xn--4dbrk0ce.ישראל",
    // CJK
    "例子.测试", "中国互联网络信息中心.中国", "日本語.jp", "ドメイン名例.JP", "한국인터넷정보센터.한국",
    "xn--fsqu00a.测试", "香港大學.香港",
    // Devanagari
    "उदाहरण.परीक्षा", "भारत.भारत", "संस्कृतम्.in",
    // Thai
    "ตัวอย่าง.ไทย", "รัฐบาล.ไทย", "ไทย.com",
    // Latin with marks, mixed case
    "Bücher.de", "MÜNCHEN.de", "straße.de", "ÉCOLE.fr", "São-Paulo.com.br", "WWW.Täst.Example",
};

const UIDNA* icu_uts46() {
    static const UIDNA* const idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* created =
            uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
        if (U_FAILURE(status)) std::abort();
        return created;
    }();
    return idna;
}

// ICU's answer as a string, as the library's is; ICU's hyphen and length
// errors do not count (the URL Standard turns those checks off).
std::string icu_to_ascii(const std::string& name) {
    constexpr std::uint32_t ignored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                       UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                       UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    char out[256];
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length = uidna_nameToASCII_UTF8(icu_uts46(), name.data(), static_cast<int32_t>(name.size()), out,
                                                  sizeof out, &info, &status);
    if (U_FAILURE(status) || (info.errors & ~ignored) != 0) return {};
    return std::string(out, static_cast<std::size_t>(length));
}

void count_names(benchmark::State& state) {
    state.counters["time_per_name"] = benchmark::Counter(
        static_cast<double>(host_names.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

void BM_Library(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& name : host_names) {
            auto ascii = url::domain_to_ascii(name);
            benchmark::DoNotOptimize(ascii);
        }
    }
    count_names(state);
}
BENCHMARK(BM_Library);

void BM_Icu(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& name : host_names) {
            std::string ascii = icu_to_ascii(name);
            benchmark::DoNotOptimize(ascii);
        }
    }
    count_names(state);
}
BENCHMARK(BM_Icu);

// The ratio: short batches of each side in turn, so that both see the same
// load on a shared machine, and the fastest batch of each side (the one least
// disturbed by other work).
double interleaved_ratio() {
    using Clock = std::chrono::steady_clock;
    const auto batch = [](auto&& to_ascii) {
        const auto start = Clock::now();
        for (int pass = 0; pass < 20; ++pass) {
            for (const auto& name : host_names) {
                auto ascii = to_ascii(name);
                benchmark::DoNotOptimize(ascii);
            }
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    double library = 1e9, icu = 1e9;
    for (int round = 0; round < 500; ++round) {
        library = std::min(library, batch([](const std::string& name) { return url::domain_to_ascii(name); }));
        icu = std::min(icu, batch(icu_to_ascii));
    }
    return library / icu;
}

}  // namespace

int main(int argc, char** argv) {
    // Both sides must give the same answers, or the timing compares nothing.
    for (const auto& name : host_names) {
        auto ours = url::domain_to_ascii(name);
        const std::string icu = icu_to_ascii(name);
        if (!ours || ours.value() != icu) {
            std::fprintf(stderr, "%s: library \"%s\", ICU \"%s\"\n", name.c_str(),
                         ours ? ours.value().c_str() : "(failure)", icu.c_str());
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("%zu host names, interleaved batches: library / ICU time = %.2f\n", host_names.size(),
                interleaved_ratio());
    benchmark::Shutdown();
    return 0;
}
