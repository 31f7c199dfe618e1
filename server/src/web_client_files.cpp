/*
 * Registers one catch-all GET handler that serves files from a web root made canonical once and
 * captured by the handler. serve turns API paths away with 404, maps the URL path to a regular
 * file under the root through file_under_root, and falls back to index.html when none matches. The
 * chosen file is read whole into memory. An unsatisfiable range gets 416; otherwise the handler
 * sets security and cache headers and hands the contents and type to httplib.
 */
#include "web_client_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>

#include "api_routes.h"
#include "range_limits.h"

namespace server {
namespace {

namespace fs = std::filesystem;

std::string content_type(const fs::path& file) {
    static const std::map<std::string, std::string> types = {
        {".html", "text/html; charset=utf-8"},   {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},           {".map", "application/json"},
        {".webmanifest", "application/manifest+json"}, {".svg", "image/svg+xml"},
        {".png", "image/png"},                   {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},                 {".gif", "image/gif"},
        {".webp", "image/webp"},                 {".ico", "image/x-icon"},
        {".woff", "font/woff"},                  {".woff2", "font/woff2"},
        {".txt", "text/plain; charset=utf-8"},   {".wasm", "application/wasm"},
    };
    // The lookup is exact and case-sensitive on the extension with its dot, so "app.JS" or a file
    // with no extension is sent as application/octet-stream.
    auto type = types.find(file.extension().string());
    return type == types.end() ? "application/octet-stream" : type->second;
}

// The file under the root that a URL path names, or nullopt when the path
// names none. `..` segments, NUL bytes and links that resolve outside the
// root never name a file.
std::optional<fs::path> file_under_root(const fs::path& root, const std::string& url_path) {
    if (url_path.find('\0') != std::string::npos) return std::nullopt;
    fs::path relative;
    std::istringstream segments(url_path);
    // Empty and "." segments are skipped, so "/a//./b.js" becomes "a/b.js".
    for (std::string segment; std::getline(segments, segment, '/');) {
        if (segment.empty() || segment == ".") continue;
        // A backslash could act as a separator that the '/' split does not see, so any segment
        // holding one is refused.
        if (segment == ".." || segment.find('\\') != std::string::npos) return std::nullopt;
        relative /= segment;
    }
    std::error_code ec;
    // Resolving links here is what lets the prefix check below catch a link that leads out of the
    // root; directories fail is_regular_file, so "/" falls back to index.html.
    fs::path candidate = fs::weakly_canonical(root / relative, ec);
    if (ec || !fs::is_regular_file(candidate, ec)) return std::nullopt;
    // The prefix test compares whole components: root "/srv/web" does not match "/srv/webx/a",
    // unlike a string prefix test.
    auto [root_end, unused] = std::mismatch(root.begin(), root.end(), candidate.begin(), candidate.end());
    if (root_end != root.end()) return std::nullopt;
    return candidate;
}

bool read_file(const fs::path& file, std::string& contents) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

void serve(const fs::path& root, const httplib::Request& request, httplib::Response& response) {
    if (is_api_path(request.path)) return send_error(response, 404, "not found");

    auto file = file_under_root(root, request.path);
    // Every fallback answer is index.html, so it gets the no-cache policy too.
    bool is_index = !file;
    if (!file) file = file_under_root(root, "/index.html");
    std::string contents;
    if (!file || !read_file(*file, contents)) return send_error(response, 404, "the web client is not built");

    if (!request.ranges.empty() && !any_range_within(request.ranges, contents.size())) {
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + std::to_string(contents.size()));
        return;
    }
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_header("X-Frame-Options", "DENY");
    response.set_header("Referrer-Policy", "no-referrer");
    // The page must be asked for again so a new build shows at once; the
    // hashed asset names change with their content.
    is_index = is_index || file->filename() == "index.html";
    response.set_header("Cache-Control", is_index ? "no-cache" : "public, max-age=3600");
    response.set_content(contents, content_type(*file));
}

}  // namespace

void add_web_client_routes(httplib::Server& server, const fs::path& web_root) {
    std::error_code ec;
    fs::path root = fs::weakly_canonical(fs::absolute(web_root, ec).lexically_normal(), ec);
    if (ec) root = fs::absolute(web_root).lexically_normal();
    // A trailing slash leaves an empty last component ("/srv/web/" iterates to "/", "srv", "web",
    // ""), which no file path would match in file_under_root, so it is stripped to "/srv/web".
    if (root.filename().empty()) root = root.parent_path();
    server.Get(".*", [root](const httplib::Request& req, httplib::Response& res) { serve(root, req, res); });
}

}  // namespace server
