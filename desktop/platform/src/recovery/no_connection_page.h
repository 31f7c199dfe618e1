#pragma once
// The page a web view shows in place of a page that cannot be reached: a
// heading, the reason, a word that it will try again by itself, and a
// button that tries again at once by opening `retry_url`. A page of the
// platform's own (no asset, no outside content); the same on every engine.
#include <string>
#include <string_view>

#include "failures.h"

namespace platform {

std::string no_connection_page(std::string_view heading, ConnectionFailure failure, std::string_view retry_url);

}  // namespace platform
