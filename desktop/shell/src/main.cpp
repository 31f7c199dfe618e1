// orvanta-desktop: opens one window on the company's Orvanta server and keeps
// it there.
#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>

#include "application_context.h"
#include "embedded_icon.h"
#include "fatal_report.h"
#include "ico_icon_source.h"
#include "orvanta-assets.h"
#include "platform/app.h"
#include "setup_step.h"

namespace {

constexpr std::size_t context_thread_stack = 8 * 1024 * 1024;

// The context thread: builds the application context and nothing else.
void* build_context(void* out) {
    shell::name_this_thread("app-context");
    pthread_setname_np(pthread_self(), "app-context");
    platform::gtk::IcoIconSource icon_source(shell::embedded_icon());
    auto context = shell::build_application_context(
        std::make_unique<platform::AssetTable>(shell::web_client_assets), icon_source);
    if (!context) shell::write_fatal_report(context.error().describe());
    static_cast<std::optional<platform::Result<platform::Context>>*>(out)->emplace(std::move(context));
    return nullptr;
}

}  // namespace

int main() {
    // The shell's own record only: renaming the OS-level main thread would
    // rename the whole process in ps, top and pkill.
    shell::name_this_thread("main");

    platform::Builder builder;
    builder.setup(shell::open_main_window);

    std::optional<platform::Result<platform::Context>> context;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, context_thread_stack);
    pthread_t thread;
    const int error = pthread_create(&thread, &attributes, build_context, &context);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        shell::write_fatal_report(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
        return shell::fatal_exit_status;
    }
    pthread_join(thread, nullptr);
    if (!context || !*context) {
        std::cerr << "the generated application context failed during creation" << std::endl;
        std::_Exit(shell::fatal_exit_status);
    }

    auto app = builder.build(std::move(**context));
    if (!app) {
        shell::write_fatal_report("failed to run Orvanta desktop shell: " + app.error().describe());
        return shell::fatal_exit_status;
    }
    platform::Error setup_error = app->run();
    shell::write_fatal_report(setup_error.describe());
    return shell::fatal_exit_status;
}
