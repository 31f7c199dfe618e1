// orvanta-desktop: opens one window on the company's Orvanta server and keeps
// it there.
#include <cstdlib>
#include <iostream>
#include <optional>

#include "application_context.h"
#include "embedded_icon.h"
#include "fatal_report.h"
#include "orvanta-assets.h"
#include "platform/app.h"
#include "platform/icon.h"
#include "platform/system.h"
#include "setup_step.h"

namespace {

constexpr std::size_t context_thread_stack = 8 * 1024 * 1024;

// The context thread: builds the application context and nothing else.
platform::Result<platform::Context> build_context() {
    shell::name_this_thread("app-context");
    auto context = shell::build_application_context(std::make_unique<platform::AssetTable>(shell::web_client_assets),
                                                    platform::load_default_window_icon(shell::embedded_icon()));
    if (!context) shell::write_fatal_report(context.error().describe());
    return context;
}

}  // namespace

int main() {
    shell::name_this_thread("main");
    platform::system::name_main_thread("main");

    // A second start on the same server brings the first one's window
    // forward; an origin that does not resolve fails in the set-up step.
    platform::Builder builder;
    auto public_url = shell::main_window_url();
    if (public_url) builder.one_instance(public_url->origin().serialize());
    builder.setup([public_url](platform::App& app) { return shell::open_main_window(app, public_url); });

    std::optional<platform::Result<platform::Context>> context;
    auto started = platform::system::run_on_thread("app-context", context_thread_stack,
                                                   [&] { context.emplace(build_context()); });
    if (!started) {
        shell::write_fatal_report("unable to create thread with 8MiB stack: " + started.error().describe());
        return shell::fatal_exit_status;
    }
    if (!context || !*context) {
        std::cerr << "the generated application context failed during creation" << std::endl;
        std::_Exit(shell::fatal_exit_status);
    }
    auto app = builder.build(std::move(**context));
    if (!app) {
        shell::write_fatal_report("failed to run Orvanta desktop shell: " + app.error().describe());
        return shell::fatal_exit_status;
    }
    auto ran = app->run();
    if (ran) return *ran;
    shell::write_fatal_report(ran.error().describe());
    return shell::fatal_exit_status;
}
