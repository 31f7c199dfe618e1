// NFC as UAX #15 defines it: full canonical decomposition, canonical ordering
// of combining marks, then canonical composition. Hangul syllables are
// decomposed and composed arithmetically (Unicode chapter 3.12).
#include "normalization.h"

#include <algorithm>

#include "unicode_tables.h"

namespace url::unicode {
namespace {

constexpr char32_t s_base = 0xAC00, l_base = 0x1100, v_base = 0x1161, t_base = 0x11A7;
constexpr char32_t l_count = 19, v_count = 21, t_count = 28, n_count = v_count * t_count;
constexpr char32_t s_count = l_count * n_count;

std::uint8_t combining_class(char32_t c) { return properties(c).combining_class; }

void decompose(char32_t c, std::u32string& out) {
    if (c >= s_base && c < s_base + s_count) {
        const char32_t index = c - s_base;
        out.push_back(l_base + index / n_count);
        out.push_back(v_base + (index % n_count) / t_count);
        if (index % t_count != 0) out.push_back(t_base + index % t_count);
        return;
    }
    const Decomposition* end = tables::decompositions + tables::decomposition_count;
    const Decomposition* found = std::lower_bound(
        tables::decompositions, end, c, [](const Decomposition& d, char32_t cp) { return d.code_point < cp; });
    if (found != end && found->code_point == c) {
        out.append(tables::decomposition_data + found->offset, found->length);
    } else {
        out.push_back(c);
    }
}

// The primary composite of a pair, or 0.
char32_t compose(char32_t first, char32_t second) {
    if (first >= l_base && first < l_base + l_count && second >= v_base && second < v_base + v_count) {
        return s_base + ((first - l_base) * v_count + (second - v_base)) * t_count;
    }
    if (first >= s_base && first < s_base + s_count && (first - s_base) % t_count == 0 && second > t_base &&
        second < t_base + t_count) {
        return first + (second - t_base);
    }
    const Composition* end = tables::compositions + tables::composition_count;
    const Composition* found = std::lower_bound(tables::compositions, end, std::pair{first, second},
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
