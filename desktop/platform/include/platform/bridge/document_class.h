#pragma once
// Whether a calling document is the application's own (local) or anyone
// else's (remote).
#include <span>
#include <string>
#include <string_view>

namespace platform {

enum class DocumentClass { local, remote };

// Local: http(s) on "<asset scheme>.localhost" or "<registered scheme>.localhost",
// or under the application base URL "<asset scheme>://localhost/". Anything
// else, an unparsable URL included, is remote.
DocumentClass classify_document(std::string_view document_url, std::string_view asset_scheme,
                                std::span<const std::string> registered_schemes);

// "<asset scheme>://localhost/": where the application's own pages live.
std::string application_base_url(std::string_view asset_scheme);

}  // namespace platform
