// Download files on Windows. A reservation is an empty file made with
// CREATE_NEW, which fails wherever the name is taken, by a link or a junction
// too, and never follows one. It is removed only through a handle that shows
// it is still the same empty file and lets nobody write meanwhile. A finished
// file arrives by a move that never replaces a name.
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
    NewFile stage() override {
        if (private_staging()) {
            for (int tries = 0; tries < 16; ++tries) {
                const std::optional<std::string> name = unique_name();
                if (!name) {
                    SetLastError(ERROR_GEN_FAILURE);
                    break;
                }
                const std::string folder = join(staging_, *name);
                if (CreateDirectoryW(to_utf16(folder).c_str(), nullptr))
                    return {NewFile::Outcome::created, join(folder, "download")};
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
        // The handle shares no writing: a file someone holds open to write
        // is not opened, and nobody can write into it while it is checked.
        const File file(CreateFileW(to_utf16(reserved).c_str(), DELETE | FILE_READ_ATTRIBUTES,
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

    void discard(const std::string& staged) override {
        const std::string folder = parent_of(staged);
        if (!folder.starts_with(join(staging_, ""))) return;
        // The engine may have left its partial file beside the staged one.
        const std::wstring wide = to_utf16(folder);
        WIN32_FIND_DATAW entry;
        const HANDLE entries = FindFirstFileW((wide + L"\\*").c_str(), &entry);
        if (entries != INVALID_HANDLE_VALUE) {
            do {
                if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    DeleteFileW((wide + L"\\" + entry.cFileName).c_str());
            } while (FindNextFileW(entries, &entry));
            FindClose(entries);
        }
        RemoveDirectoryW(wide.c_str());
    }

private:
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
    return std::make_unique<SystemDownloadFiles>(std::move(staging_folder));
}

}  // namespace platform
