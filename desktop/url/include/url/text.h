#pragma once
// Bytes as URLs carry them: percent escapes become bytes.
#include <string>
#include <string_view>

namespace url {

// Replaces each "%XX" (two hex digits) by its byte; other '%' stay as they are.
std::string percent_decode(std::string_view input);

}  // namespace url
