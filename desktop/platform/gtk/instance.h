#pragma once
// One instance per name in the user's session, through a name on the
// session bus: the first process owns it and answers the others' requests
// to come forward.
#include <functional>
#include <string>

#include "backend.h"

namespace platform::gtk {

InstanceClaim claim_instance(const std::string& name, std::function<void()> come_forward);

}  // namespace platform::gtk
