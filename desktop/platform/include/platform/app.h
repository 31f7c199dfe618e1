#pragma once
// An application: built from a builder and the context, it runs the event loop
// on the main thread until its last window closes.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/context.h"
#include "platform/error.h"
#include "platform/window.h"

namespace platform {

class App;

// Called once, on the main thread, when the event loop is ready.
using SetupStep = std::function<Status(App&)>;

class App {
public:
    ~App();
    App(App&&) noexcept;
    App& operator=(App&&) noexcept;

    const Context& context() const;

    // Opens a window and its web view; the platform owns them from then on.
    Result<Window> create_window(NewWindow new_window);

    // Runs the event loop on the main thread until the last window has
    // closed, and gives the process's exit status (0); or the error that
    // kept a window from opening or the set-up step from finishing, once the
    // loop has stopped. With one instance asked for and another already
    // running, that one's windows come forward and this one opens none (0),
    // or the error tells that it does not answer.
    Result<int> run();

    struct State;

private:
    friend class Builder;
    explicit App(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

class Builder {
public:
    Builder& setup(SetupStep step) {
        setup_ = std::move(step);
        return *this;
    }
    // One process per `key` in the user's session: a second start brings
    // the first one's windows to the front and ends.
    Builder& one_instance(std::string key) {
        instance_key_ = std::move(key);
        return *this;
    }
    Result<App> build(Context context);

private:
    SetupStep setup_;
    std::optional<std::string> instance_key_;
};

}  // namespace platform
