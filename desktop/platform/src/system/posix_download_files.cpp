// Download files on a POSIX system. Every step in the download folder goes
// through one handle of the folder and names an entry of it: a reservation
// is made with O_EXCL (which refuses links too), removed only while it is the
// same empty file, and a finished file arrives by a rename or a link that
// never replaces an entry, or by a copy into a file made with O_EXCL.
//
// Each download's staging folder is locked (flock) while this process has
// the download, and records the name it holds: a folder nobody locks is
// what a process that ended mid-download left.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <ctime>
#include <map>
#include <utility>
#include <vector>

#include "system/download_files.h"

namespace platform {
namespace {

NewFile failed(int error) { return {NewFile::Outcome::failed, "", failure_of(error, SaveFailure::write_failed)}; }

struct Identity {
    dev_t device;
    ino_t inode;
    bool operator==(const Identity&) const = default;
};

Identity identity_of(const struct stat& status) { return {status.st_dev, status.st_ino}; }

std::string join(const std::string& folder, const std::string& name) {
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

std::string parent_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Inside each staging folder: the held name, as "<device> <inode> <path>".
constexpr char held_record[] = "held";
// A staging folder this young may be another process's, not yet locked.
constexpr std::time_t settling_seconds = 60;

// The names a folder holds, "." and ".." aside.
std::vector<std::string> entries_of(int folder) {
    std::vector<std::string> names;
    const int own = dup(folder);
    if (own < 0) return names;
    DIR* entries = fdopendir(own);
    if (!entries) {
        close(own);
        return names;
    }
    while (const dirent* entry = readdir(entries))
        if (std::string_view(entry->d_name) != "." && std::string_view(entry->d_name) != "..")
            names.emplace_back(entry->d_name);
    closedir(entries);
    return names;
}

// A handle of a folder; closed when it goes.
class Folder {
public:
    explicit Folder(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    explicit Folder(int fd) : fd_(fd) {}
    ~Folder() {
        if (fd_ >= 0) close(fd_);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Copies everything `from` holds to the end of `to`.
bool copy_contents(int from, int to) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        for (ssize_t put = 0; put < got;) {
            const ssize_t wrote = write(to, buffer + put, static_cast<std::size_t>(got - put));
            if (wrote < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            put += wrote;
        }
    }
}

class SystemDownloadFiles final : public DownloadFiles {
public:
    explicit SystemDownloadFiles(std::string staging) : staging_(std::move(staging)) {}

    NewFile reserve(const std::string& folder, const std::string& name) override {
        const std::string path = join(folder, name);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) return errno == EEXIST ? NewFile{NewFile::Outcome::name_taken, ""} : failed(errno);
        struct stat status;
        if (fstat(fd, &status) == 0) reserved_[path] = identity_of(status);
        close(fd);
        return {NewFile::Outcome::created, path};
    }

    ~SystemDownloadFiles() override {
        for (const auto& [folder, lock] : held_) close(lock);
    }

    // The reasons that name the download folder are not this folder's: only
    // a full disk is told as such.
    NewFile stage(const std::string& reserved) override {
        std::string folder = join(staging_, "XXXXXX");
        if (private_staging() && mkdtemp(folder.data())) {
            const int lock = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (lock >= 0 && flock(lock, LOCK_EX | LOCK_NB) == 0 && record_held(lock, reserved)) {
                held_[folder] = lock;
                return {NewFile::Outcome::created, join(folder, "download")};
            }
            const int error = errno;
            if (lock >= 0) close(lock);
            discard(join(folder, "download"));
            errno = error;
        }
        const SaveFailure why = failure_of(errno, SaveFailure::write_failed);
        return {NewFile::Outcome::failed, "", why == SaveFailure::disk_full ? why : SaveFailure::write_failed};
    }

    // What a process that ended mid-download left: its staged files, and the
    // name it held while that is still the empty file it made.
    void sweep() {
        const int staging_fd = open(staging_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (staging_fd < 0) return;
        const Folder staging(staging_fd);
        struct stat own;
        if (fstat(staging.fd(), &own) != 0 || own.st_uid != geteuid() || (own.st_mode & 077) != 0) return;
        for (const std::string& name : entries_of(staging.fd())) {
            const int folder = openat(staging.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (folder < 0) continue;
            struct stat status;
            if (fstat(folder, &status) == 0 && std::time(nullptr) - status.st_mtime >= settling_seconds &&
                flock(folder, LOCK_EX | LOCK_NB) == 0) {
                release_recorded(folder);
                for (const std::string& entry : entries_of(folder)) unlinkat(folder, entry.c_str(), 0);
                unlinkat(staging.fd(), name.c_str(), AT_REMOVEDIR);
            }
            close(folder);
        }
    }

    NewFile move(const std::string& staged, const std::string& folder, const std::string& name,
                 std::optional<std::uint64_t> size) override {
        struct stat status;
        if (lstat(staged.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
            (size && static_cast<std::uint64_t>(status.st_size) != *size))
            return {NewFile::Outcome::failed, "", SaveFailure::write_failed};
        const Folder into(folder);
        if (into.fd() < 0) return failed(errno);
        release_in(into.fd(), join(folder, name), name);

        NewFile moved = put(staged, into.fd(), name, join(folder, name));
        if (moved.outcome == NewFile::Outcome::created) discard(staged);
        return moved;
    }

    void release(const std::string& reserved) override {
        const Folder in(parent_of(reserved));
        if (in.fd() >= 0) release_in(in.fd(), reserved, reserved.substr(reserved.rfind('/') + 1));
    }

    void discard(const std::string& staged) override {
        const std::string folder = parent_of(staged);
        if (!folder.starts_with(join(staging_, ""))) return;
        // The engine may have left its partial file beside the staged one.
        {
            const Folder in(folder);
            if (in.fd() >= 0)
                for (const std::string& name : entries_of(in.fd())) unlinkat(in.fd(), name.c_str(), 0);
        }
        rmdir(folder.c_str());
        if (const auto lock = held_.find(folder); lock != held_.end()) {
            close(lock->second);
            held_.erase(lock);
        }
    }

private:
    // The staging folder exists, is a folder (not a link) of this user's,
    // and nobody else may enter it.
    bool private_staging() {
        if (mkdir(staging_.c_str(), 0700) != 0 && errno != EEXIST) return false;
        const int fd = open(staging_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat status;
        const bool ours = fstat(fd, &status) == 0 && status.st_uid == geteuid() &&
                          ((status.st_mode & 077) == 0 || fchmod(fd, 0700) == 0);
        close(fd);
        if (!ours) errno = EPERM;
        return ours;
    }

    bool record_held(int folder, const std::string& reserved) {
        const auto made = reserved_.find(reserved);
        if (made == reserved_.end()) return true;  // nothing to release later
        const int record = openat(folder, held_record, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (record < 0) return false;
        const std::string line = std::to_string(made->second.device) + " " + std::to_string(made->second.inode) + " " +
                                 reserved;
        const bool written = write(record, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        return close(record) == 0 && written;
    }

    // The name a left staging folder held, if it is still the empty file
    // that was made there.
    static void release_recorded(int folder) {
        const int record = openat(folder, held_record, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (record < 0) return;
        char text[4200];
        const ssize_t got = read(record, text, sizeof text - 1);
        close(record);
        if (got <= 0) return;
        text[got] = '\0';
        std::uintmax_t device = 0, inode = 0;
        int path_at = 0;
        if (std::sscanf(text, "%ju %ju %n", &device, &inode, &path_at) != 2 || path_at <= 0) return;
        const std::string path(text + path_at, static_cast<std::size_t>(got - path_at));
        if (path.empty() || path[0] != '/') return;
        const Folder in(parent_of(path));
        if (in.fd() >= 0)
            remove_if_made(in.fd(), path.substr(path.rfind('/') + 1),
                           {static_cast<dev_t>(device), static_cast<ino_t>(inode)});
    }

    // Removes the reservation at `name` of the folder `in` while it is the
    // empty file reserve() made; anything else there stays.
    void release_in(int in, const std::string& path, const std::string& name) {
        const auto found = reserved_.find(path);
        if (found == reserved_.end()) return;
        remove_if_made(in, name, found->second);
        reserved_.erase(found);
    }

    // Removes `name` of the folder `in` while it is the empty file made as
    // `made`; anything else there stays.
    static void remove_if_made(int in, const std::string& name, const Identity& made) {
        struct stat status;
        if (fstatat(in, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
            status.st_size == 0 && identity_of(status) == made)
            unlinkat(in, name.c_str(), 0);
    }

    NewFile put(const std::string& staged, int into, const std::string& name, const std::string& path) {
        if (renameat2(AT_FDCWD, staged.c_str(), into, name.c_str(), RENAME_NOREPLACE) == 0)
            return {NewFile::Outcome::created, path};
        // A file system that cannot rename without replacing: a link never
        // replaces either.
        if ((errno == EINVAL || errno == ENOSYS) && linkat(AT_FDCWD, staged.c_str(), into, name.c_str(), 0) == 0)
            return {NewFile::Outcome::created, path};
        if (errno == EEXIST) return {NewFile::Outcome::name_taken, ""};
        if (errno != EXDEV) return failed(errno);
        return copy(staged, into, name, path);
    }

    // Across file systems: a copy into a new file of the folder, removed
    // again (while it is still that file) if it cannot be finished.
    NewFile copy(const std::string& staged, int into, const std::string& name, const std::string& path) {
        const int from = open(staged.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (from < 0) return failed(errno);
        const int to = openat(into, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (to < 0) {
            const int error = errno;
            close(from);
            return error == EEXIST ? NewFile{NewFile::Outcome::name_taken, ""} : failed(error);
        }
        struct stat made;
        const bool known = fstat(to, &made) == 0;
        bool copied = copy_contents(from, to);
        int error = errno;
        if (close(to) != 0 && copied) {
            copied = false;
            error = errno;
        }
        close(from);
        if (copied) return {NewFile::Outcome::created, path};
        struct stat status;
        if (known && fstatat(into, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            identity_of(status) == identity_of(made))
            unlinkat(into, name.c_str(), 0);
        return failed(error);
    }

    std::string staging_;
    std::map<std::string, Identity> reserved_;
    std::map<std::string, int> held_;  // staging folder -> its locked handle
};

}  // namespace

SaveFailure failure_of(int system_error, SaveFailure otherwise) {
    switch (system_error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return SaveFailure::not_allowed;
    case ENOSPC:
    case EDQUOT:
        return SaveFailure::disk_full;
    case ENOTDIR:
        return SaveFailure::not_a_folder;
    default:
        return otherwise;
    }
}

std::unique_ptr<DownloadFiles> system_download_files(std::string staging_folder) {
    auto files = std::make_unique<SystemDownloadFiles>(std::move(staging_folder));
    files->sweep();
    return files;
}

}  // namespace platform
