/*
 * Ipv6Reader reads the bracketed text once, left to right. Hex pieces go into address_ at
 * piece_index_, and compress_ marks the piece after a "::". A dotted IPv4 tail fills the last two
 * pieces. At the end, the pieces written after "::" are moved to the back. The reader keeps its
 * state, so each parse uses a fresh reader.
 */
#include "ipv6.h"

#include <optional>
#include <utility>

#include "base/ascii.h"

namespace url::detail {
namespace {

constexpr int eof = -1;



class Ipv6Reader {
public:
    explicit Ipv6Reader(std::string_view input) : input_(input) {}

    base::Result<IPv6Address, ParseError> read() {
        // A leading colon must be part of "::". Piece 0 is skipped and stays zero.
        if (c() == ':') {
            if (next() != ':') return invalid();
            pointer_ += 2;
            compress_ = ++piece_index_;
        }
        while (c() != eof) {
            if (piece_index_ == 8) return invalid();
            // A single colon after a piece is consumed below, so a colon here is the second half
            // of "::". Skipping a piece makes "::" always stand for at least one zero.
            if (c() == ':') {
                if (compress_) return invalid();
                ++pointer_;
                compress_ = ++piece_index_;
                continue;
            }
            int value = 0;
            std::size_t length = 0;
            // At most four hex digits are read. A fifth one leaves c() on a hex digit, which fails
            // below.
            while (length < 4 && base::ascii::hex_value(static_cast<char>(c())) >= 0) {
                value = value * 16 + base::ascii::hex_value(static_cast<char>(c()));
                ++pointer_;
                ++length;
            }
            if (c() == '.') {
                if (length == 0) return invalid();
                // The digits just read were the first IPv4 number, so the reader steps back over
                // them.
                pointer_ -= length;
                if (!read_ipv4_tail()) return invalid();
                break;
            }
            if (c() == ':') {
                ++pointer_;
                // A single trailing colon is invalid; a trailing "::" is instead handled at the
                // top of the loop.
                if (c() == eof) return invalid();
            } else if (c() != eof) {
                return invalid();
            }
            address_[piece_index_++] = static_cast<std::uint16_t>(value);
        }
        if (compress_) {
            // Move the pieces after "::" to the end; zeros fill the gap.
            std::size_t swaps = piece_index_ - *compress_;
            // For "1::2": 1 goes into piece 0, compress_ is 2, and 2 goes into piece 2. One swap
            // then moves it to piece 7, which gives 1:0:0:0:0:0:0:2.
            std::size_t index = 7;
            while (index != 0 && swaps > 0) {
                std::swap(address_[index], address_[*compress_ + swaps - 1]);
                --index;
                --swaps;
            }
        } else if (piece_index_ != 8) {
            // Without "::", exactly eight pieces must have been written.
            return invalid();
        }
        return address_;
    }

private:
    // Bytes are widened as unsigned, so no byte can equal eof.
    int c() const { return pointer_ < input_.size() ? static_cast<unsigned char>(input_[pointer_]) : eof; }
    int next() const {
        return pointer_ + 1 < input_.size() ? static_cast<unsigned char>(input_[pointer_ + 1]) : eof;
    }
    static base::Failure<ParseError> invalid() { return base::fail(ParseError::invalid_ipv6_address); }

    // The dotted IPv4 form of the last two pieces, e.g. "::ffff:192.168.0.1".
    bool read_ipv4_tail() {
        // The tail needs two free pieces.
        if (piece_index_ > 6) return false;
        int numbers_seen = 0;
        while (c() != eof) {
            if (numbers_seen > 0) {
                if (c() != '.' || numbers_seen >= 4) return false;
                ++pointer_;
            }
            if (!base::ascii::is_digit(static_cast<char>(c()))) return false;
            int piece = -1;
            while (base::ascii::is_digit(static_cast<char>(c()))) {
                int number = c() - '0';
                // A digit after an initial 0 is a leading zero, so "01" fails while "0" alone is
                // accepted.
                if (piece == 0) return false;  // no leading zeros
                piece = piece < 0 ? number : piece * 10 + number;
                if (piece > 255) return false;
                ++pointer_;
            }
            // Two numbers share one piece: "192.168" gives 192 * 0x100 + 168 = 0xC0A8.
            address_[piece_index_] = static_cast<std::uint16_t>(address_[piece_index_] * 0x100 + piece);
            ++numbers_seen;
            if (numbers_seen == 2 || numbers_seen == 4) ++piece_index_;
        }
        return numbers_seen == 4;
    }

    std::string_view input_;
    std::size_t pointer_ = 0;
    IPv6Address address_{};
    std::size_t piece_index_ = 0;
    std::optional<std::size_t> compress_;
};

}  // namespace

base::Result<IPv6Address, ParseError> parse_ipv6(std::string_view input) { return Ipv6Reader(input).read(); }

}  // namespace url::detail
