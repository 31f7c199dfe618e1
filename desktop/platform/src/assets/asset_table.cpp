/*
 * Decompresses Brotli-stored assets and finds them by key with a binary search, so entries and
 * per-page digests must be sorted by key. Each decompression draws the decoder's memory from a
 * per-thread arena. Its allocations are carved in order from one 128 KiB block, what does not fit
 * comes from the heap, and the block is reset at the start of each stream instead of being freed
 * piece by piece.
 */
#include "platform/assets/asset_table.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <brotli/decode.h>

namespace platform {
namespace {

// The decoder allocates its state and tables afresh for every stream, about
// ten blocks and 35 to 80 KiB for the web client's files. A block each thread
// keeps serves them instead, handed out in order and taken back whole when
// the stream is done; what does not fit comes from the heap.
class DecoderMemory {
public:
    static constexpr std::size_t block_size = 128 * 1024;

    // The memory of one stream's decoding on this thread.
    static DecoderMemory& for_this_thread() {
        thread_local DecoderMemory memory;
        // Resetting here means a thread must finish one stream before it starts another; two
        // decoders alive at once on one thread would hand out the same block.
        memory.used_ = 0;
        return memory;
    }

    static void* allocate(void* opaque, std::size_t size) {
        auto& self = *static_cast<DecoderMemory*>(opaque);
        // Sizes are rounded up to a multiple of max_align_t's alignment so that each piece starts
        // aligned; with 16, a request of 100 takes 112.
        size = (size + alignment - 1) / alignment * alignment;
        if (!self.block_) self.block_ = std::make_unique<std::byte[]>(block_size);
        // A request bigger than what is left of the block goes to malloc, and release tells the
        // two apart by address.
        if (size > block_size - self.used_) return std::malloc(size);
        void* at = self.block_.get() + self.used_;
        self.used_ += size;
        return at;
    }

    static void release(void* opaque, void* address) {
        auto& self = *static_cast<DecoderMemory*>(opaque);
        auto* byte = static_cast<std::byte*>(address);
        // Pieces inside the block are never freed singly; the whole block is reused once
        // for_this_thread resets it.
        if (byte >= self.block_.get() && byte < self.block_.get() + block_size) return;
        std::free(address);
    }

private:
    static constexpr std::size_t alignment = alignof(std::max_align_t);
    std::unique_ptr<std::byte[]> block_;
    std::size_t used_ = 0;
};

}  // namespace

std::optional<std::string> decompress_asset(std::string_view stored, std::size_t plain_size) {
    DecoderMemory& memory = DecoderMemory::for_this_thread();
    BrotliDecoderState* decoder =
        BrotliDecoderCreateInstance(DecoderMemory::allocate, DecoderMemory::release, &memory);
    if (!decoder) return std::nullopt;

    // With a known size the buffer is exact and must be filled in one go. With zero, the buffer
    // starts at the stored size, at least one byte, and doubles while the decoder asks for more
    // room.
    std::string plain(plain_size > 0 ? plain_size : std::max<std::size_t>(stored.size(), 1), '\0');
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
        // With a known size, running out of room ends the loop, and the result, not being success,
        // fails below.
        if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT || plain_size > 0) break;
        plain.resize(plain.size() * 2);
    }
    BrotliDecoderDestroyInstance(decoder);

    // A stream that is cut short or has input left over after its end is refused.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
    if (plain_size > 0 && written != plain_size) return std::nullopt;
    plain.resize(written);
    return plain;
}

std::optional<std::string> AssetTable::get(std::string_view key) const {
    auto entries = data_.entries;
    auto it = std::lower_bound(entries.begin(), entries.end(), key,
                               [](const AssetEntry& e, std::string_view k) { return e.key < k; });
    // A missing key gives nothing, and so does an entry that fails to decompress.
    if (it == entries.end() || it->key != key) return std::nullopt;
    return decompress_asset(it->stored, it->plain_size);
}

std::span<const CspDigest> AssetTable::page_csp_digests(std::string_view key) const {
    auto pages = data_.page_digests;
    auto it = std::lower_bound(pages.begin(), pages.end(), key,
                               [](const PageDigests& p, std::string_view k) { return p.key < k; });
    if (it == pages.end() || it->key != key) return {};
    return it->digests;
}

}  // namespace platform
