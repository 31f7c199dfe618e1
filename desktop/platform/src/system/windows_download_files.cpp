// Download files on Windows. A reservation is an empty file made with
// CREATE_NEW, which fails wherever the name is taken, by a link or a junction
// too, and never follows one. It is removed only through a handle that shows
// it is still the same empty file and lets nobody write meanwhile. A finished
// file arrives by a move that never replaces a name.
//
// Each download's staging folder holds a record of the name it holds, kept
// open by this process, sharing no deletion, while the download goes on: a
// folder whose record anyone may delete is what a process that ended
// mid-download left.
#include <windows.h>
#include <sddl.h>

#include <cstdio>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "system/download_files.h"
#include "platform/system.h"
#include "windows_text.h"

namespace platform {
namespace {

using system::to_utf16;

NewFile failed(DWORD error) { return {NewFile::Outcome::failed, "", failure_of(error, SaveFailure::write_failed)}; }

bool is_taken(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

// A name that stands for an entry of the folder: "a.txt:b" would be a stream
// of someone's a.txt.
bool is_plain_name(const std::string& name) { return name.find_first_of("\\/:") == std::string::npos; }

struct Identity {
    DWORD volume;
    DWORD index_high;
    DWORD index_low;
    bool operator==(const Identity&) const = default;
};

Identity identity_of(const BY_HANDLE_FILE_INFORMATION& information) {
    return {information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
}

std::string join(const std::string& folder, const std::string& name) {
    return folder.ends_with('\\') || folder.ends_with('/') ? folder + name : folder + "\\" + name;
}

std::string parent_of(const std::string& path) { return path.substr(0, path.find_last_of("\\/")); }

// A handle of a file; closed when it goes.
class File {
public:
    explicit File(HANDLE handle) : handle_(handle) {}
    ~File() {
        if (valid()) CloseHandle(handle_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// Inside each staging folder: the held name, as "<volume> <index high>
// <index low> <path>".
constexpr wchar_t held_record[] = L"held";
// A staging folder this young may be another process's, not yet recorded.
constexpr ULONGLONG settling_ticks = 60ull * 10'000'000;  // 100 ns ticks

ULONGLONG ticks_of(const FILETIME& time) { return ULONGLONG{time.dwHighDateTime} << 32 | time.dwLowDateTime; }

// Removes the file at `path` while it is the empty file made as `made`. The
// handle shares no writing: a file someone holds open to write is not
// opened, and nobody can write into it while it is checked.
void release_made(const std::string& path, const Identity& made) {
    const File file(CreateFileW(to_utf16(path).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION information;
    if (!file.valid() || !GetFileInformationByHandle(file.get(), &information) || identity_of(information) != made ||
        information.nFileSizeHigh != 0 || information.nFileSizeLow != 0 ||
        (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return;
    FILE_DISPOSITION_INFO disposition{TRUE};
    SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof disposition);
}

// Removes the files of a staging folder, then the folder.
void remove_staged(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    const HANDLE entries = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (entries != INVALID_HANDLE_VALUE) {
        do {
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileW((folder + L"\\" + entry.cFileName).c_str());
        } while (FindNextFileW(entries, &entry));
        FindClose(entries);
    }
    RemoveDirectoryW(folder.c_str());
}

// The user this process runs as, as a SID string ("S-1-5-21-...").
std::optional<std::wstring> user_sid() {
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::nullopt;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    wchar_t* text = nullptr;
    if (size && GetTokenInformation(token, TokenUser, user.data(), size, &size))
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text);
    CloseHandle(token);
    if (!text) return std::nullopt;
    std::wstring sid(text);
    LocalFree(text);
    return sid;
}

// Makes a folder that only this user may enter: full control for the user
// alone, nothing inherited from the folder above, and the same for all that
// is made inside it.
bool make_private_folder(const std::wstring& path) {
    const std::optional<std::wstring> user = user_sid();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!user || !ConvertStringSecurityDescriptorToSecurityDescriptorW((L"D:P(A;OICI;FA;;;" + *user + L")").c_str(),
                                                                      SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    const bool made = CreateDirectoryW(path.c_str(), &attributes);
    const DWORD error = GetLastError();
    LocalFree(descriptor);
    SetLastError(error);
    return made;
}

// A name for a new folder that no earlier one is likely to have.
std::optional<std::string> unique_name() {
    unsigned char bytes[6];
    if (!system::random_bytes(bytes)) return std::nullopt;
    char name[sizeof bytes * 2 + 1];
    for (std::size_t i = 0; i < sizeof bytes; ++i) std::snprintf(name + 2 * i, 3, "%02x", bytes[i]);
    return name;
}

class SystemDownloadFiles final : public DownloadFiles {
public:
    explicit SystemDownloadFiles(std::string staging) : staging_(std::move(staging)) {}

    NewFile reserve(const std::string& folder, const std::string& name) override {
        if (!is_plain_name(name)) return {NewFile::Outcome::failed, "", SaveFailure::write_failed};
        const std::string path = join(folder, name);
        const File file(CreateFileW(to_utf16(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!file.valid()) {
            const DWORD error = GetLastError();
            return is_taken(error) ? NewFile{NewFile::Outcome::name_taken, ""} : failed(error);
        }
        // A device's name (NUL, CON...) opens the device, in every folder.
        if (GetFileType(file.get()) != FILE_TYPE_DISK) return {NewFile::Outcome::name_taken, ""};
        BY_HANDLE_FILE_INFORMATION information;
        if (GetFileInformationByHandle(file.get(), &information)) reserved_[path] = identity_of(information);
        return {NewFile::Outcome::created, path};
    }

    // The reasons that name the download folder are not this folder's: only
    // a full disk is told as such.
    NewFile stage(const std::string& reserved) override {
        if (private_staging()) {
            for (int tries = 0; tries < 16; ++tries) {
                const std::optional<std::string> name = unique_name();
                if (!name) {
                    SetLastError(ERROR_GEN_FAILURE);
                    break;
                }
                const std::string folder = join(staging_, *name);
                if (CreateDirectoryW(to_utf16(folder).c_str(), nullptr)) {
                    if (hold(folder, reserved)) return {NewFile::Outcome::created, join(folder, "download")};
                    const DWORD error = GetLastError();
                    remove_staged(to_utf16(folder));
                    SetLastError(error);
                    break;
                }
                if (GetLastError() != ERROR_ALREADY_EXISTS) break;
            }
        }
        const SaveFailure why = failure_of(GetLastError(), SaveFailure::write_failed);
        return {NewFile::Outcome::failed, "", why == SaveFailure::disk_full ? why : SaveFailure::write_failed};
    }

    NewFile move(const std::string& staged, const std::string& folder, const std::string& name,
                 std::optional<std::uint64_t> size) override {
        WIN32_FILE_ATTRIBUTE_DATA status;
        if (!is_plain_name(name) || !GetFileAttributesExW(to_utf16(staged).c_str(), GetFileExInfoStandard, &status) ||
            (status.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
            (size && (std::uint64_t{status.nFileSizeHigh} << 32 | status.nFileSizeLow) != *size))
            return {NewFile::Outcome::failed, "", SaveFailure::write_failed};
        const std::string path = join(folder, name);
        release(path);
        // Across volumes the system copies the file into a new one: neither
        // way replaces what took the name meanwhile.
        if (!MoveFileExW(to_utf16(staged).c_str(), to_utf16(path).c_str(), MOVEFILE_COPY_ALLOWED)) {
            const DWORD error = GetLastError();
            return is_taken(error) ? NewFile{NewFile::Outcome::name_taken, ""} : failed(error);
        }
        discard(staged);
        return {NewFile::Outcome::created, path};
    }

    void release(const std::string& reserved) override {
        const auto found = reserved_.find(reserved);
        if (found == reserved_.end()) return;
        const Identity made = found->second;
        reserved_.erase(found);
        release_made(reserved, made);
    }

    // The engine may have left its partial file beside the staged one.
    void discard(const std::string& staged) override {
        const std::string folder = parent_of(staged);
        if (!folder.starts_with(join(staging_, ""))) return;
        if (const auto record = held_.find(folder); record != held_.end()) {
            CloseHandle(record->second);
            held_.erase(record);
        }
        remove_staged(to_utf16(folder));
    }

    ~SystemDownloadFiles() override {
        for (const auto& [folder, record] : held_) CloseHandle(record);
    }

    // What a process that ended mid-download left: its staged files, and the
    // name it held while that is still the empty file it made.
    void sweep() {
        const std::wstring staging = to_utf16(staging_);
        const DWORD attributes = GetFileAttributesW(staging.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return;
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        std::vector<std::wstring> left;
        WIN32_FIND_DATAW entry;
        const HANDLE entries = FindFirstFileW((staging + L"\\*").c_str(), &entry);
        if (entries == INVALID_HANDLE_VALUE) return;
        do {
            const std::wstring name = entry.cFileName;
            if (name != L"." && name != L".." && (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                ticks_of(now) - ticks_of(entry.ftLastWriteTime) >= settling_ticks)
                left.push_back(staging + L"\\" + name);
        } while (FindNextFileW(entries, &entry));
        FindClose(entries);
        for (const std::wstring& folder : left) {
            {
                // Opening the record for deletion fails while its process has it.
                const File record(CreateFileW((folder + L"\\" + held_record).c_str(), GENERIC_READ | DELETE,
                                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
                if (!record.valid() && GetLastError() != ERROR_FILE_NOT_FOUND) continue;
                if (record.valid()) release_recorded(record.get());
            }
            remove_staged(folder);
        }
    }

private:
    // Records the name held for the download staged in `folder`; the record
    // stays open, sharing no deletion, while the download goes on.
    bool hold(const std::string& folder, const std::string& reserved) {
        const HANDLE record = CreateFileW((to_utf16(folder) + L"\\" + held_record).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (record == INVALID_HANDLE_VALUE) return false;
        bool written = true;
        if (const auto made = reserved_.find(reserved); made != reserved_.end()) {
            const std::string line = std::to_string(made->second.volume) + " " + std::to_string(made->second.index_high) +
                                     " " + std::to_string(made->second.index_low) + " " + reserved;
            DWORD wrote = 0;
            written = WriteFile(record, line.data(), static_cast<DWORD>(line.size()), &wrote, nullptr) &&
                      wrote == line.size();
        }
        if (!written) {
            const DWORD error = GetLastError();
            CloseHandle(record);
            SetLastError(error);
            return false;
        }
        held_[folder] = record;
        return true;
    }

    static void release_recorded(HANDLE record) {
        char text[4200];
        DWORD got = 0;
        if (!ReadFile(record, text, sizeof text - 1, &got, nullptr) || got == 0) return;
        text[got] = '\0';
        unsigned long volume = 0, high = 0, low = 0;
        int path_at = 0;
        if (std::sscanf(text, "%lu %lu %lu %n", &volume, &high, &low, &path_at) != 3 || path_at <= 0) return;
        const std::string path(text + path_at, got - static_cast<DWORD>(path_at));
        if (!path.empty())
            release_made(path, {static_cast<DWORD>(volume), static_cast<DWORD>(high), static_cast<DWORD>(low)});
    }

    // The staging folder exists and is a folder, not a link or a junction
    // that could aim the engine's writing elsewhere; made private when missing.
    bool private_staging() {
        const std::wstring path = to_utf16(staging_);
        if (!make_private_folder(path) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return false;
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        return true;
    }

    std::string staging_;
    std::map<std::string, Identity> reserved_;
    std::map<std::string, HANDLE> held_;  // staging folder -> its open record
};

}  // namespace

SaveFailure failure_of(DWORD system_error, SaveFailure otherwise) {
    switch (system_error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:  // a read-only disk
        return SaveFailure::not_allowed;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return SaveFailure::disk_full;
    case ERROR_DIRECTORY:  // a file where a folder should be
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
