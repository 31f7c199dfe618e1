#pragma once
// The web views' profile (cookies with the session, storage, caches) is the
// user's alone: its folders are made 0700 whatever the umask, and ones left
// readable by an older version are tightened.
#include <string>

namespace platform::system {

// Makes `path` (and missing parents) 0700; an existing folder of this user's
// that others may enter becomes 0700. A folder that cannot be made is left to
// the engine, which then reports nothing either.
void make_private_folder(const std::string& path);

}  // namespace platform::system
