#pragma once
// A small file of the profile, written so that a crash or a full disk
// mid-write leaves the old one: the new text goes to a new file beside it,
// reaches the disk, and then takes the old one's name in one step.
#include <string>
#include <string_view>

namespace platform::system {

// False when the file could not be written; the old one is then as it was.
// The file is the user's alone.
bool replace_file(const std::string& path, std::string_view contents);

}  // namespace platform::system
