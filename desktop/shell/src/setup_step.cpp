#include "setup_step.h"

#include "navigation_test.h"
#include "public_origin.h"

namespace shell {

platform::Status open_main_window(platform::App& app) {
    const auto variable = platform::system::environment_variable(public_url_variable);
    auto public_url = resolve_public_origin(public_url_source(variable));
    if (!public_url) return platform::fail(public_url.error());
    url::Origin origin = public_url->origin();
    auto window = app.create_window({
        .label = "main",
        .url = std::move(public_url).value(),
        .title = "Orvanta",
        .navigation_test = PublicOriginNavigationTest(std::move(origin)),
        .no_connection_heading = "Нет связи с сервером Orvanta",
    });
    if (!window) return platform::fail(window.error());
    return platform::Done{};
}

}  // namespace shell
