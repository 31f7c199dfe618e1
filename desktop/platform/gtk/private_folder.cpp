#include "private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

namespace platform::gtk {

void make_private_folder(const char* path) {
    if (g_mkdir_with_parents(path, 0700) != 0) return;
    // Made or not, the folder is checked through one handle, so what is
    // tightened is what was looked at.
    const int folder = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    struct stat status;
    if (fstat(folder, &status) == 0 && status.st_uid == geteuid() && (status.st_mode & (S_IRWXG | S_IRWXO)))
        fchmod(folder, S_IRWXU);
    close(folder);
}

}  // namespace platform::gtk
