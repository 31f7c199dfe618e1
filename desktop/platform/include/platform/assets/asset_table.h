#pragma once
// The asset table: the web client's built files, each kept as one Brotli
// stream under its key, generated into the program at build time. Every read
// decompresses afresh; nothing plain is kept.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/asset_provider.h"

namespace platform {

struct AssetEntry {
    std::string_view key;     // "/" + the file's path, "/" between segments
    std::string_view stored;  // one Brotli stream
    std::size_t plain_size = 0;  // the plain bytes' count; 0 when not recorded
};

struct PageDigests {
    std::string_view key;
    std::span<const CspDigest> digests;
};

// The generated table. Entries are sorted by key, byte for byte.
struct AssetTableData {
    std::span<const AssetEntry> entries;
    std::span<const CspDigest> digests;
    std::span<const PageDigests> page_digests;  // sorted by key
    bool pages_are_utf8 = false;  // the packer repairs pages that are not
};

// Decompresses one Brotli stream: into a buffer of plain_size bytes when that
// is recorded, else into a buffer that starts at the stored size and grows. Nothing when the stream is damaged, has bytes after its end
// or does not make exactly the recorded size.
std::optional<std::string> decompress_asset(std::string_view stored, std::size_t plain_size = 0);

class AssetTable final : public AssetProvider {
public:
    explicit AssetTable(const AssetTableData& data) : data_(data) {}

    std::optional<std::string> get(std::string_view key) const override;
    std::span<const CspDigest> csp_digests() const override { return data_.digests; }
    std::span<const CspDigest> page_csp_digests(std::string_view key) const override;
    bool pages_are_utf8() const override { return data_.pages_are_utf8; }

    const AssetTableData& data() const { return data_; }

private:
    AssetTableData data_;
};

}  // namespace platform
