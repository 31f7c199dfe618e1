#pragma once
// The file name a download is saved under, from the name a server suggests.
#include <string>
#include <string_view>

namespace platform {

// The suggested name made safe to create in the download folder: valid
// UTF-8, no path separators or control characters (each becomes '_'), no
// leading dots or spaces, no trailing spaces, at most 200 bytes (the end of
// the name is cut, its extension kept). "download" when nothing is left.
std::string safe_download_name(std::string_view suggested);

// The name to try when `name` and the ones before are taken: "notes.txt",
// "notes (1).txt", "notes (2).txt"; `number` 0 is the name itself.
std::string numbered_name(std::string_view name, int number);

}  // namespace platform
