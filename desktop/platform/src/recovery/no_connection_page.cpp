/*
 * Builds the whole HTML of the platform's no-connection page as one string, with every piece of
 * outside text escaped. The style and a small script are inline, so the page needs no asset.
 */
#include "recovery/no_connection_page.h"

#include "texts.h"

namespace platform {
namespace {

// Text made safe for an element's content or a quoted attribute.
std::string html_text(std::string_view text) {
    // Both quote kinds are escaped, so the same output fits inside a double- or single-quoted
    // attribute as well as element content; a<b becomes a&lt;b.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// color-scheme lets the page follow the system's light or dark look; the flex body centres the
// text block.
constexpr std::string_view style = R"CSS(
  html { color-scheme: light dark; }
  body { font: 16px/1.5 system-ui, sans-serif; margin: 0; min-height: 100vh; display: flex;
         align-items: center; justify-content: center; }
  main { max-width: 32em; padding: 2em; }
  h1 { font-size: 1.5em; font-weight: 600; margin: 0 0 0.5em; }
  p { margin: 0 0 1em; }
  button { font: inherit; padding: 0.4em 1.4em; })CSS";

}  // namespace

// location.replace swaps out the current history entry, so going back after a retry does not
// return to this page.
std::string no_connection_page(std::string_view heading, ConnectionFailure failure, std::string_view retry_url) {
    // The address travels in an attribute, not in the script, so no address
    // can change what the script does.
    return "<!doctype html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\"><title>" + html_text(heading) +
           "</title><style>" + std::string(style) + "</style></head>\n<body><main>\n<h1>" + html_text(heading) +
           "</h1>\n<p>" + html_text(texts::connection_failure(failure)) +
           "</p>\n<p>" + html_text(texts::tries_by_itself) + "</p>\n"
           "<button type=\"button\" id=\"retry\" data-url=\"" + html_text(retry_url) + "\">" +
           html_text(texts::try_again) + "</button>\n</main>\n<script>\n"
           "  const retry = document.getElementById(\"retry\");\n"
           "  retry.addEventListener(\"click\", () => location.replace(retry.dataset.url));\n"
           "</script></body></html>\n";
}

}  // namespace platform
