#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace platform {

// Decides, on the main thread, whether a window's web view may go to
// `target` (the URL as text). Refused: the navigation does not happen and the
// page that was shown stays.
using NavigationTest = std::function<bool(std::string_view target)>;

struct NewWindow {
    std::string label;
    url::Url url;  // opened as an external page
    std::string title;
    NavigationTest navigation_test;  // empty: every navigation goes ahead
    // Heads the page shown in place of a page that cannot be reached; empty:
    // "Нет связи с сервером".
    std::string no_connection_heading;
};

// What create_window hands back. The window belongs to the platform; dropping
// this handle leaves it open.
class Window {
public:
    explicit Window(std::string label) : label_(std::move(label)) {}
    const std::string& label() const { return label_; }

private:
    std::string label_;
};

}  // namespace platform
