#pragma once
// A value or the error that prevented it. Errors travel as values through the
// whole program; only start-up turns one into a fatal report.
#include <cassert>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace base {

template <class E>
struct Failure {
    E error;
};

// Texts are not errors of their own type: they become base::Error (error.h).
template <class E>
    requires(!std::is_convertible_v<E, std::string_view>)
Failure<E> fail(E error) { return {std::move(error)}; }

template <class T, class E>
class Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure<E> failure) : state_(std::in_place_index<1>, std::move(failure.error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { assert(ok()); return std::get<0>(state_); }
    const T& value() const& { assert(ok()); return std::get<0>(state_); }
    T&& value() && { assert(ok()); return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const E& error() const { assert(!ok()); return std::get<1>(state_); }

private:
    std::variant<T, E> state_;
};

}  // namespace base
