// asset-probe URL [ORIGIN]: answers one request on the asset scheme from the
// built-in table, exactly as a web view gets it, and prints the status code,
// the headers in order ("Name: value"), an empty line and the body.
//
// URL is under the asset origin ("app://localhost/index.html?x=1" here, where
// the web engine answers the scheme itself); a URL that begins with "/" is
// taken as a path under it. ORIGIN is the requesting web view's origin,
// "https://localhost" when left out.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "backend.h"
#include "platform/assets/answer.h"
#include "platform/assets/asset_table.h"

const platform::AssetTableData& probe_table();
std::string_view probe_scheme();

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: " << argv[0] << " URL [ORIGIN]\n";
        return 2;
    }
    platform::Context context;
    context.asset_scheme = std::string(probe_scheme());
    context.assets = std::make_unique<platform::AssetTable>(probe_table());

    const platform::AssetOrigin asset_origin = platform::engine_asset_origin(context.asset_scheme);

    std::string request = argv[1];
    if (request.starts_with('/')) request = asset_origin.base_url + request.substr(1);
    std::string origin = argc == 3 ? argv[2] : "https://localhost";

    platform::AssetAnswer answer = platform::answer_asset_request(context, asset_origin, request, origin);
    std::string head = std::to_string(answer.status) + "\n";
    for (const auto& [name, value] : answer.headers) head.append(name).append(": ").append(value).append("\n");
    head += "\n";
    std::fwrite(head.data(), 1, head.size(), stdout);
    std::fwrite(answer.body.data(), 1, answer.body.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
