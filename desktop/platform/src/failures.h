#pragma once
// Why a page could not be reached and why a download could not be saved: the
// kinds a backend tells of its engine's and its system's errors. The words
// the user reads for each are in texts.h.

namespace platform {

enum class ConnectionFailure {
    no_connection,          // refused, reset, or no route to the server
    untrusted_certificate,  // the engine refused the server's certificate
    unknown_name,           // the server's name does not resolve
    no_answer,              // connected, but the server never answered
};

enum class SaveFailure {
    no_folder,        // the download folder is missing and cannot be made
    not_a_folder,     // a file stands where the download folder should be
    not_allowed,      // the folder may not be written (rights, a read-only disk)
    disk_full,        // no room left on the disk
    names_taken,      // every numbered form of the name is taken
    connection_lost,  // the engine lost the server mid-way
    write_failed,     // the engine could not write the file
};

}  // namespace platform
