#pragma once
// The files of downloads. A download's name is held in the download folder by
// an empty file from the start; the engine writes into a private staging
// folder that nobody else can enter, and only a finished file is moved into
// the download folder under the held name. Nothing in the download folder is
// ever written through a link or replaced: a folder that others can write to
// (a shared or synced one) cannot aim a download at another file.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "failures.h"

namespace platform {

// What came of making a file that nothing had the name of.
struct NewFile {
    enum class Outcome { created, name_taken, failed };
    Outcome outcome;
    std::string path;                                 // created: the file's full path
    SaveFailure failure = SaveFailure::write_failed;  // failed: why
};

class DownloadFiles {
public:
    virtual ~DownloadFiles() = default;
    // Holds `name` in `folder` with an empty file, only where no file, folder
    // or link has that name.
    virtual NewFile reserve(const std::string& folder, const std::string& name) = 0;
    // A new path in the staging folder for the engine to write a download
    // to, whose name reserve() holds at `reserved`. Until it is moved or
    // discarded, the staging folder records that name and this process
    // holds the download, so what a crash leaves behind can be told from a
    // download under way.
    virtual NewFile stage(const std::string& reserved) = 0;
    // Moves the staged file to `name` in `folder`, which must be free or
    // still hold the empty file reserve() made there. `size`, when known, is
    // what the file must hold. name_taken when something else has the name.
    // What the engine left beside the staged file goes with it.
    virtual NewFile move(const std::string& staged, const std::string& folder, const std::string& name,
                         std::optional<std::uint64_t> size) = 0;
    // Removes a file reserve() made, if it is still the empty file it made.
    virtual void release(const std::string& reserved) = 0;
    // Removes a staged file and whatever the engine left beside it.
    virtual void discard(const std::string& staged) = 0;
};

// The system's files, staging in `staging_folder` (made private when missing).
// What a process that ended mid-download left there is removed first, with
// the name it held while that is still the empty file reserve() made:
// downloads that no running process holds and that are older than a minute
// (younger ones may be another process's, being set up).
std::unique_ptr<DownloadFiles> system_download_files(std::string staging_folder);

#ifdef _WIN32
// The reason a Windows error code (a DWORD, as GetLastError gives it) gives;
// `otherwise` for the rest.
SaveFailure failure_of(unsigned long system_error, SaveFailure otherwise);
#else
// The reason a system error (errno) gives; `otherwise` for the rest.
SaveFailure failure_of(int system_error, SaveFailure otherwise);
#endif

}  // namespace platform
