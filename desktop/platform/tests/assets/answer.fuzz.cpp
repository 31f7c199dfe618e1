// Arbitrary request URLs against the answer: nothing may crash, and every
// answer must be one of the two shapes a web view can get.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "memory_table.h"
#include "platform/assets/answer.h"
#include "base/utf8.h"

namespace {

const platform::AssetOrigin app_origin = platform::scheme_asset_origin("app");

// The statics build the table and its data once, and keep them alive for as long as the context
// uses them.
const platform::Context& context() {
    static platform::testing::MemoryTable table(
        {{"/index.html", "<!doctype html><script nonce=\"__SCRIPT_NONCE__\"></script>\xFF"},
         {"/assets/app.css", "body{}"},
         {"/assets/app.js", "1"},
         {"/docs/index.html", "<p>docs</p>"}},
        {{platform::DigestKind::script, "'sha256-x'"}});
    // "/broken" holds stored bytes beside the plain entries, so the answer also reaches the path
    // that reads stored streams.
    static platform::AssetTableData data = table.with_stored("/broken", "\x0b\x02\xff").data();
    static platform::Context context = [] {
        platform::Context c;
        c.asset_scheme = "app";
        c.assets = std::make_unique<platform::AssetTable>(data);
        c.manifest.security.content_security_policy = std::string("default-src 'self'; img-src *");
        platform::HeaderAdditions additions;
        additions.x_content_type_options = "nosniff";
        c.manifest.security.header_additions = additions;
        return c;
    }();
    return context;
}

void check(std::string_view url) {
    platform::AssetAnswer answer = platform::answer_asset_request(context(), app_origin, url, "null");
    // index.html is in the table, so every URL, whether found or not, must get 200; any other
    // status aborts.
    if (answer.status != 200) std::abort();  // the table has its page
    // With nosniff set, the addition comes first, then the origin and the type.
    if (answer.headers.size() < 3 || answer.headers[0].first != "X-Content-Type-Options" ||
        answer.headers[1].first != "Access-Control-Allow-Origin" ||
        answer.headers[2].first != "Content-Type")
        std::abort();
    // A fourth header marks the answers this check treats as pages. Their bodies must already be
    // valid UTF-8, since conversion must leave them unchanged.
    bool page = answer.headers.size() == 4;
    if (page && base::to_valid_utf8(answer.body) != answer.body) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    std::string input(reinterpret_cast<const char*>(bytes), size);
    check(input);
    // Each input is tried both as a whole URL and as a path behind the app base, so path handling
    // is reached even for inputs that are not app URLs.
    check("app://localhost/" + input);
    return 0;
}
