#pragma once
// Percent-encoding with the URL Standard's encode sets, and percent-decoding.
// Input is UTF-8, so encoding a code point is encoding each of its bytes:
// every byte above 0x7E is in every set.
#include <string>
#include <string_view>

#include "url/text.h"

namespace url::detail {

enum class EncodeSet {
    c0_control,
    fragment,
    query,
    special_query,
    path,
    userinfo,
};

bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends byte to out, as "%XX" when it is in the set.
void percent_encode_byte(unsigned char byte, EncodeSet set, std::string& out);

void percent_encode(std::string_view input, EncodeSet set, std::string& out);

}  // namespace url::detail
