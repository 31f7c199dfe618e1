#include "setup_step.h"

#include "navigation_test.h"
#include "public_origin.h"

namespace shell {

platform::Result<url::Url> main_window_url() {
    const auto variable = platform::system::environment_variable(public_url_variable);
    return resolve_public_origin(public_url_source(variable));
}

platform::Status open_main_window(platform::App& app, const platform::Result<url::Url>& public_url) {
    if (!public_url) return platform::fail(public_url.error());
    url::Origin origin = public_url->origin();
    auto window = app.create_window({
        .label = "main",
        .url = *public_url,
        .title = "Orvanta",
        .navigation_test = PublicOriginNavigationTest(std::move(origin)),
        .no_connection_heading = "Нет связи с сервером Orvanta",
    });
    if (!window) return platform::fail(window.error());
    return platform::Done{};
}

}  // namespace shell
