#pragma once
// The access-control record: the permission catalogue and the resolution that
// decides which bridge calls may run.
namespace platform {

struct AccessControlRecord {};

}  // namespace platform
