#pragma once
// The name under which one running instance is known in the user's session:
// the application's identifier and what sets one instance apart from another
// (the server it opens), folded into letters, digits and dots so that every
// system takes it as a name.
#include <string>
#include <string_view>

namespace platform {

std::string instance_name(std::string_view identifier, std::string_view key);

}  // namespace platform
