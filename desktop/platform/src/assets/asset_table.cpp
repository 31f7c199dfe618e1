#include "platform/assets/asset_table.h"

#include <algorithm>
#include <cstdint>

#include <brotli/decode.h>

namespace platform {

std::optional<std::string> decompress_asset(std::string_view stored) {
    BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!decoder) return std::nullopt;

    std::string plain(std::max<std::size_t>(stored.size(), 1), '\0');
    std::size_t available_in = stored.size();
    auto next_in = reinterpret_cast<const std::uint8_t*>(stored.data());
    std::size_t written = 0;
    BrotliDecoderResult result;
    for (;;) {
        std::size_t available_out = plain.size() - written;
        auto next_out = reinterpret_cast<std::uint8_t*>(plain.data()) + written;
        result = BrotliDecoderDecompressStream(decoder, &available_in, &next_in,
                                               &available_out, &next_out, nullptr);
        written = plain.size() - available_out;
        if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) break;
        plain.resize(plain.size() * 2);
    }
    BrotliDecoderDestroyInstance(decoder);

    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
    plain.resize(written);
    return plain;
}

std::optional<std::string> AssetTable::get(std::string_view key) const {
    auto entries = data_.entries;
    auto it = std::lower_bound(entries.begin(), entries.end(), key,
                               [](const AssetEntry& e, std::string_view k) { return e.key < k; });
    if (it == entries.end() || it->key != key) return std::nullopt;
    return decompress_asset(it->stored);
}

std::span<const CspDigest> AssetTable::page_csp_digests(std::string_view key) const {
    auto pages = data_.page_digests;
    auto it = std::lower_bound(pages.begin(), pages.end(), key,
                               [](const PageDigests& p, std::string_view k) { return p.key < k; });
    if (it == pages.end() || it->key != key) return {};
    return it->digests;
}

}  // namespace platform
