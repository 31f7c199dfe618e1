#pragma once
// The platform's errors are the base library's: a text passed up as a value,
// to which each layer may put a fixed prefix.
#include "base/error.h"

namespace platform {

using base::Done;
using base::Error;
using base::fail;
using base::Status;

template <class T>
using Result = base::Result<T, Error>;

}  // namespace platform
