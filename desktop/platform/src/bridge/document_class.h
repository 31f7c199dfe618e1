#pragma once
// Whether a calling document is the application's own (local) or anyone
// else's (remote).
#include <span>
#include <string>
#include <string_view>

#include "platform/assets/asset_origin.h"
#include "url/url.h"

namespace platform {

enum class DocumentClass { local, remote };

// Local: http(s) on "<asset scheme>.localhost" or "<registered scheme>.localhost",
// under the asset origin's base URL, or of the front end's origin when it is
// served from elsewhere. Anything else, an unparsable URL included, is remote.
DocumentClass classify_document(std::string_view document_url, const AssetOrigin& asset_origin,
                                std::span<const std::string> registered_schemes, const url::Origin& front_end_origin);

}  // namespace platform
