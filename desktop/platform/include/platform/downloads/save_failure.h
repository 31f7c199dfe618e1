#pragma once
// Why a download could not be saved, in the words the user reads. The
// backend tells which kind its system's or engine's error is.
#include <string>
#include <string_view>

namespace platform {

enum class SaveFailure {
    no_folder,        // the download folder is missing and cannot be made
    not_a_folder,     // a file stands where the download folder should be
    not_allowed,      // the folder may not be written (rights, a read-only disk)
    disk_full,        // no room left on the disk
    names_taken,      // every numbered form of the name is taken
    connection_lost,  // the engine lost the server mid-way
    write_failed,     // the engine could not write the file
};

// One plain Russian sentence; `folder` is the download folder.
std::string describe(SaveFailure failure, std::string_view folder);

}  // namespace platform
