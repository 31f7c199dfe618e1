/*
 * Writes the contents into a new file beside `path` with a random suffix, syncs it to disk, then
 * renames it over `path`; on any failure the new file is removed and `path` is left untouched.
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "system/replace_file.h"

namespace platform::system {

bool replace_file(const std::string& path, std::string_view contents) {
    std::string fresh = path + ".XXXXXX";
    const int file = mkostemp(fresh.data(), O_CLOEXEC);  // 0600
    if (file < 0) return false;
    bool written = true;
    for (std::string_view left = contents; written && !left.empty();) {
        const ssize_t wrote = write(file, left.data(), left.size());
        written = wrote > 0;
        if (written) left.remove_prefix(static_cast<std::size_t>(wrote));
    }
    written = written && fsync(file) == 0;
    // The close comes first so the handle is closed even after a failed write or sync.
    written = close(file) == 0 && written;
    if (written && rename(fresh.c_str(), path.c_str()) == 0) return true;
    unlink(fresh.c_str());
    return false;
}

}  // namespace platform::system
