#pragma once
// Errors as texts that describe what went wrong, passed up as values. Each
// layer may put a fixed prefix in front of one.
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"

namespace base {

class Error {
public:
    explicit Error(std::string text) : text_(std::move(text)) {}
    const std::string& describe() const { return text_; }
    Error with_prefix(std::string_view prefix) const { return Error(std::string(prefix) + text_); }

private:
    std::string text_;
};

// What a step that yields nothing returns on success.
struct Done {};
// Success, or a text that says why not.
using Status = Result<Done, Error>;

inline Failure<Error> fail(std::string text) { return {Error(std::move(text))}; }
inline Failure<Error> fail(Error error) { return {std::move(error)}; }

}  // namespace base
