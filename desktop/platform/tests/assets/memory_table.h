#pragma once
// An asset table made while the test runs: plain texts compressed here, with
// their sizes recorded as the packer records them, so the tests need no packer
// and can also hold a damaged stream.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <brotli/encode.h>

#include "platform/assets/asset_table.h"

namespace platform::testing {

inline std::string brotli(const std::string& plain) {
    std::size_t size = BrotliEncoderMaxCompressedSize(plain.size()) + 16;
    std::string stored(size, '\0');
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                          plain.size(), reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                          reinterpret_cast<std::uint8_t*>(stored.data()));
    stored.resize(size);
    return stored;
}

class MemoryTable {
public:
    // key -> plain bytes
    explicit MemoryTable(const std::map<std::string, std::string>& files,
                         std::vector<CspDigest> digests = {})
        : digests_(std::move(digests)) {
        for (const auto& [key, plain] : files) stored_[key] = {brotli(plain), plain.size()};
    }

    // Keeps `stored` as the entry's stream, exactly as given, with the plain
    // size recorded for it (none by default).
    MemoryTable& with_stored(const std::string& key, std::string stored, std::size_t plain_size = 0) {
        stored_[key] = {std::move(stored), plain_size};
        return *this;
    }

    AssetTableData data() {
        entries_.clear();
        for (const auto& [key, entry] : stored_) entries_.push_back({key, entry.first, entry.second});
        return {entries_, digests_, {}};
    }

private:
    // key -> stream and plain size, sorted by key, as the packer sorts
    std::map<std::string, std::pair<std::string, std::size_t>> stored_;
    std::vector<AssetEntry> entries_;
    std::vector<CspDigest> digests_;
};

}  // namespace platform::testing
