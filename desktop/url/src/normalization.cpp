// NFC as UAX #15 defines it: full canonical decomposition, canonical ordering
// of combining marks, then canonical composition. Hangul syllables are
// decomposed and composed arithmetically (Unicode chapter 3.12).
#include "normalization.h"

#include <algorithm>

#include "unicode_tables.h"

namespace url::unicode {
namespace {

constexpr char32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
constexpr char32_t kLCount = 19, kVCount = 21, kTCount = 28, kNCount = kVCount * kTCount;
constexpr char32_t kSCount = kLCount * kNCount;

std::uint8_t combining_class(char32_t c) { return properties(c).combining_class; }

void decompose(char32_t c, std::u32string& out) {
    if (c >= kSBase && c < kSBase + kSCount) {
        const char32_t index = c - kSBase;
        out.push_back(kLBase + index / kNCount);
        out.push_back(kVBase + (index % kNCount) / kTCount);
        if (index % kTCount != 0) out.push_back(kTBase + index % kTCount);
        return;
    }
    const Decomposition* end = tables::kDecompositions + tables::kDecompositionCount;
    const Decomposition* found = std::lower_bound(
        tables::kDecompositions, end, c, [](const Decomposition& d, char32_t cp) { return d.code_point < cp; });
    if (found != end && found->code_point == c) {
        out.append(tables::kDecompositionData + found->offset, found->length);
    } else {
        out.push_back(c);
    }
}

// The primary composite of a pair, or 0.
char32_t compose(char32_t first, char32_t second) {
    if (first >= kLBase && first < kLBase + kLCount && second >= kVBase && second < kVBase + kVCount) {
        return kSBase + ((first - kLBase) * kVCount + (second - kVBase)) * kTCount;
    }
    if (first >= kSBase && first < kSBase + kSCount && (first - kSBase) % kTCount == 0 && second > kTBase &&
        second < kTBase + kTCount) {
        return first + (second - kTBase);
    }
    const Composition* end = tables::kCompositions + tables::kCompositionCount;
    const Composition* found = std::lower_bound(tables::kCompositions, end, std::pair{first, second},
                                                [](const Composition& c, std::pair<char32_t, char32_t> key) {
                                                    return c.first < key.first ||
                                                           (c.first == key.first && c.second < key.second);
                                                });
    return found != end && found->first == first && found->second == second ? found->composite : 0;
}

}  // namespace

bool is_nfc_quick(std::u32string_view text) {
    std::uint8_t last = 0;
    for (char32_t c : text) {
        if (c < 0x300) {  // nothing below U+0300 combines or decomposes with what follows
            last = 0;
            continue;
        }
        const Properties& p = properties(c);
        if (!p.nfc_quick_check_yes) return false;
        if (p.combining_class != 0 && last > p.combining_class) return false;
        last = p.combining_class;
    }
    return true;
}

std::u32string to_nfc(std::u32string_view text) {
    std::u32string decomposed;
    decomposed.reserve(text.size() + 8);
    for (char32_t c : text) decompose(c, decomposed);

    // Canonical ordering: each run of non-starters sorted by class, stably.
    for (std::size_t i = 0; i < decomposed.size();) {
        if (combining_class(decomposed[i]) == 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < decomposed.size() && combining_class(decomposed[end]) != 0) ++end;
        std::stable_sort(decomposed.begin() + i, decomposed.begin() + end,
                         [](char32_t a, char32_t b) { return combining_class(a) < combining_class(b); });
        i = end;
    }

    // Canonical composition: each character joins the last starter unless a
    // character between them blocks it (class 0, or a class not below its own).
    std::u32string out;
    out.reserve(decomposed.size());
    std::size_t starter = 0;
    bool have_starter = false;
    int last_class = -1;  // class of the last character kept after the starter
    for (char32_t c : decomposed) {
        const int cc = combining_class(c);
        const bool blocked = last_class != -1 && (last_class == 0 || last_class >= cc);
        if (have_starter && !blocked) {
            if (char32_t composite = compose(out[starter], c)) {
                out[starter] = composite;
                continue;
            }
        }
        if (cc == 0) {
            starter = out.size();
            have_starter = true;
            last_class = -1;
        } else {
            last_class = cc;
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace url::unicode
