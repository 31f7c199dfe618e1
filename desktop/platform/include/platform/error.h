#pragma once
// The platform's errors: a text that describes what went wrong, passed up as a
// value. Each layer may put a fixed prefix in front of it.
#include <string>
#include <utility>

#include "url/result.h"

namespace platform {

class Error {
public:
    explicit Error(std::string text) : text_(std::move(text)) {}
    const std::string& describe() const { return text_; }
    Error with_prefix(std::string_view prefix) const {
        return Error(std::string(prefix) + text_);
    }

private:
    std::string text_;
};

template <class T>
using Result = url::Result<T, Error>;

// What a step that yields nothing returns on success.
struct Done {};
using Status = Result<Done>;

inline url::Failure<Error> fail(std::string text) { return {Error(std::move(text))}; }
inline url::Failure<Error> fail(Error error) { return {std::move(error)}; }

}  // namespace platform
