// The system's download files on real Windows folders: what others may have
// put in the download folder is never written through, replaced or removed.
#include "system/download_files.h"

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/system.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// UTF-8 as the platform passes paths and names.
std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}
fs::path path_of(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

fs::path make_temporary(const fs::path& in) {
    unsigned char bytes[8];
    EXPECT_TRUE(system::random_bytes(bytes));
    std::string name = "download-files-";
    for (unsigned char byte : bytes) name += "0123456789abcdef"[byte % 16];
    const fs::path made = in / name;
    EXPECT_TRUE(fs::create_directory(made));
    return made;
}

class DownloadFilesTest : public ::testing::Test {
protected:
    explicit DownloadFilesTest(const fs::path& staging_parent = fs::temp_directory_path()) {
        root_ = make_temporary(fs::temp_directory_path());
        folder = root_ / "Downloads";
        fs::create_directory(folder);
        staging_root_ = make_temporary(staging_parent);
        staging = staging_root_ / "downloads";
        files = system_download_files(utf8(staging));
    }
    ~DownloadFilesTest() override {
        files.reset();  // its downloads under way go first
        fs::remove_all(root_);
        fs::remove_all(staging_root_);
    }

    NewFile reserve(const std::string& name) { return files->reserve(utf8(folder), name); }
    NewFile move(const std::string& staged, const std::string& name, std::uint64_t size) {
        return files->move(staged, utf8(folder), name, size);
    }

    // A download written by "the engine" into a new staged file, its name
    // held at `reserved`.
    std::string staged_with(const std::string& text, const std::string& reserved = "") {
        const NewFile staged = files->stage(reserved);
        EXPECT_EQ(staged.outcome, NewFile::Outcome::created);
        write(path_of(staged.path), text);
        write(path_of(staged.path + ".partial"), "what the engine left");
        return staged.path;
    }

    std::ptrdiff_t entries_of(const fs::path& in) { return std::distance(fs::directory_iterator(in), {}); }

    fs::path root_, staging_root_;

public:
    fs::path folder, staging;
    std::unique_ptr<DownloadFiles> files;
};

TEST_F(DownloadFilesTest, ANameIsHeldOnlyWhereNothingHasIt) {
    write(folder / "taken.txt", "someone's file");
    fs::create_directory(folder / "a folder");
    const struct {
        std::string name;
        NewFile::Outcome outcome;
    } cases[] = {
        {"notes.txt", NewFile::Outcome::created},
        {"отчёт за май.pdf", NewFile::Outcome::created},
        {"taken.txt", NewFile::Outcome::name_taken},
        {"a folder", NewFile::Outcome::name_taken},
        // A device's name opens the device in every folder.
        {"NUL", NewFile::Outcome::name_taken},
        // A stream of someone's file, not a name of the folder.
        {"taken.txt:hidden", NewFile::Outcome::failed},
    };
    for (const auto& c : cases) {
        const NewFile held = reserve(c.name);
        EXPECT_EQ(held.outcome, c.outcome) << c.name;
        if (held.outcome == NewFile::Outcome::created) {
            EXPECT_EQ(path_of(held.path), folder / path_of(c.name)) << c.name;
            EXPECT_EQ(fs::file_size(path_of(held.path)), 0u) << c.name;
        }
    }
    EXPECT_EQ(read(folder / "taken.txt"), "someone's file");
    EXPECT_TRUE(fs::is_empty(folder / "a folder"));
    EXPECT_EQ(entries_of(folder), 4);  // the two held, the file and the folder
}

TEST_F(DownloadFilesTest, AFinishedFileTakesItsHeldNameAndLeavesNothingInStaging) {
    const NewFile held = reserve("notes.txt");
    ASSERT_EQ(held.outcome, NewFile::Outcome::created);
    const std::string staged = staged_with("the download");
    const NewFile moved = move(staged, "notes.txt", 12);
    ASSERT_EQ(moved.outcome, NewFile::Outcome::created);
    EXPECT_EQ(moved.path, held.path);
    EXPECT_EQ(read(folder / "notes.txt"), "the download");
    EXPECT_TRUE(fs::is_empty(staging));
    EXPECT_EQ(entries_of(folder), 1);
}

TEST_F(DownloadFilesTest, AHeldNameTakenMidDownloadIsLeftAndTheNextNameTaken) {
    ASSERT_EQ(reserve("report.pdf").outcome, NewFile::Outcome::created);
    const std::string staged = staged_with("the download");
    fs::remove(folder / "report.pdf");
    write(folder / "report.pdf", "someone's file");

    EXPECT_EQ(move(staged, "report.pdf", 12).outcome, NewFile::Outcome::name_taken);
    EXPECT_EQ(read(folder / "report.pdf"), "someone's file");
    EXPECT_EQ(read(path_of(staged)), "the download") << "kept for the next name";

    ASSERT_EQ(reserve("report (1).pdf").outcome, NewFile::Outcome::created);
    ASSERT_EQ(move(staged, "report (1).pdf", 12).outcome, NewFile::Outcome::created);
    EXPECT_EQ(read(folder / "report (1).pdf"), "the download");
    EXPECT_EQ(read(folder / "report.pdf"), "someone's file");
    EXPECT_TRUE(fs::is_empty(staging));
}

TEST_F(DownloadFilesTest, AMoveNeverReplaces) {
    write(folder / "taken.txt", "someone's file");
    fs::create_directory(folder / "a folder");
    for (const std::string name : {"taken.txt", "a folder"}) {
        const std::string staged = staged_with("the download");
        EXPECT_EQ(move(staged, name, 12).outcome, NewFile::Outcome::name_taken) << name;
        files->discard(staged);
    }
    EXPECT_EQ(read(folder / "taken.txt"), "someone's file");
    EXPECT_TRUE(fs::is_empty(folder / "a folder"));
    EXPECT_TRUE(fs::is_empty(staging));
}

TEST_F(DownloadFilesTest, AFileOfAnotherSizeThanTheEngineSaidIsNotKept) {
    ASSERT_EQ(reserve("cut.bin").outcome, NewFile::Outcome::created);
    const std::string staged = staged_with("short");
    const NewFile moved = move(staged, "cut.bin", 327680);
    EXPECT_EQ(moved.outcome, NewFile::Outcome::failed);
    EXPECT_EQ(moved.failure, SaveFailure::write_failed);
    EXPECT_EQ(fs::file_size(folder / "cut.bin"), 0u);  // still only held
}

TEST_F(DownloadFilesTest, ReleaseRemovesOnlyTheUntouchedHeldFile) {
    ASSERT_EQ(reserve("untouched.txt").outcome, NewFile::Outcome::created);
    files->release(utf8(folder / "untouched.txt"));
    EXPECT_FALSE(fs::exists(folder / "untouched.txt"));

    // Filled since: the file is someone's now.
    ASSERT_EQ(reserve("filled.txt").outcome, NewFile::Outcome::created);
    write(folder / "filled.txt", "filled since");
    files->release(utf8(folder / "filled.txt"));
    EXPECT_EQ(read(folder / "filled.txt"), "filled since");

    // Still empty but open for writing: someone is about to fill it.
    ASSERT_EQ(reserve("being written.txt").outcome, NewFile::Outcome::created);
    const HANDLE writer = CreateFileW((folder / "being written.txt").c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    files->release(utf8(folder / "being written.txt"));
    CloseHandle(writer);
    EXPECT_TRUE(fs::exists(folder / "being written.txt"));

    // Moved away and replaced by someone's empty file of the same name.
    ASSERT_EQ(reserve("replaced.txt").outcome, NewFile::Outcome::created);
    fs::rename(folder / "replaced.txt", root_ / "moved away.txt");
    write(folder / "replaced.txt", "");
    files->release(utf8(folder / "replaced.txt"));
    EXPECT_TRUE(fs::exists(folder / "replaced.txt"));

    // A name this never held.
    write(folder / "never held.txt", "");
    files->release(utf8(folder / "never held.txt"));
    EXPECT_TRUE(fs::exists(folder / "never held.txt"));
}

TEST_F(DownloadFilesTest, DiscardLeavesNothingInStaging) {
    const std::string one = staged_with("one");
    const std::string other = staged_with("other");
    EXPECT_NE(path_of(one).parent_path(), path_of(other).parent_path());
    files->discard(one);
    EXPECT_EQ(entries_of(staging), 1);
    files->discard(other);
    EXPECT_TRUE(fs::is_empty(staging));

    // Only what is inside the staging folder is discarded.
    write(folder / "download", "someone's file");
    files->discard(utf8(folder / "download"));
    EXPECT_EQ(read(folder / "download"), "someone's file");
}

// Sets a folder's times five minutes back.
void age(const fs::path& folder) {
    const HANDLE handle = CreateFileW(folder.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE |
                                      FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER then{{now.dwLowDateTime, now.dwHighDateTime}};
    then.QuadPart -= 5ull * 60 * 10'000'000;
    const FILETIME old{then.LowPart, then.HighPart};
    EXPECT_TRUE(SetFileTime(handle, &old, &old, &old));
    CloseHandle(handle);
}

// A process that ends mid-download (its files dropped here unfinished, as a
// crash drops them) leaves a staged file and a held name: the next start
// removes both, but not a download another process still has, nor a held
// name someone has filled or replaced since.
TEST_F(DownloadFilesTest, WhatAnEndedProcessLeftIsRemovedAtTheNextStart) {
    const auto ended_mid_download = [&](const std::string& name) {
        auto process = system_download_files(utf8(staging));
        const NewFile held = process->reserve(utf8(folder), name);
        EXPECT_EQ(held.outcome, NewFile::Outcome::created);
        const NewFile staged = process->stage(held.path);
        EXPECT_EQ(staged.outcome, NewFile::Outcome::created);
        write(path_of(staged.path), "half of it");
        return path_of(held.path);
    };
    const auto age_all = [&] {
        for (const auto& entry : fs::directory_iterator(staging)) age(entry.path());
    };
    const fs::path left = ended_mid_download("report.pdf");
    const fs::path filled = ended_mid_download("filled.txt");
    const fs::path replaced = ended_mid_download("replaced.txt");
    write(filled, "the user's own words");
    // Another empty file, made by someone else while the held one was there.
    write(replaced.string() + ".new", "");
    fs::remove(replaced);
    fs::rename(replaced.string() + ".new", replaced);

    // Still under way in a running process: kept, however old.
    const std::string running = staged_with("going on", reserve("running.bin").path);
    age_all();
    EXPECT_EQ(entries_of(staging), 4);

    auto next_start = system_download_files(utf8(staging));
    EXPECT_FALSE(fs::exists(left));
    EXPECT_EQ(read(filled), "the user's own words");
    EXPECT_TRUE(fs::exists(replaced));
    EXPECT_EQ(entries_of(staging), 1);
    EXPECT_EQ(read(path_of(running)), "going on");
    EXPECT_EQ(move(running, "running.bin", 8).outcome, NewFile::Outcome::created);

    // A folder just made may be another process's, not yet recorded.
    const fs::path fresh = ended_mid_download("fresh.txt");
    system_download_files(utf8(staging));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_EQ(entries_of(staging), 1);
}

// The SID of the user the test runs as.
std::vector<unsigned char> user_sid() {
    HANDLE token;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    EXPECT_TRUE(GetTokenInformation(token, TokenUser, user.data(), size, &size));
    CloseHandle(token);
    const PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    const auto* bytes = static_cast<const unsigned char*>(sid);
    return {bytes, bytes + GetLengthSid(sid)};
}

// The staging folder's rights as the system keeps them: full control for
// this user, and nothing for anyone else (Wine also lists the system's own
// account, whose rights it always shows).
TEST_F(DownloadFilesTest, TheStagingFolderIsMadeForThisUserAlone) {
    ASSERT_EQ(files->stage("").outcome, NewFile::Outcome::created);
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW(staging.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl,
                                    nullptr, &descriptor),
              ERROR_SUCCESS);
    ASSERT_NE(acl, nullptr) << "no rights list: everyone may enter";
    std::vector<unsigned char> user = user_sid();
    bool user_has_all = false;
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* entry = nullptr;
        ASSERT_TRUE(GetAce(acl, i, reinterpret_cast<void**>(&entry)));
        ASSERT_EQ(entry->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        const PSID sid = &entry->SidStart;
        if (EqualSid(sid, user.data())) user_has_all = entry->Mask == FILE_ALL_ACCESS;
        else EXPECT_TRUE(IsWellKnownSid(sid, WinLocalSystemSid)) << "entry " << i << " is for someone else";
    }
    EXPECT_TRUE(user_has_all);
    LocalFree(descriptor);
}

TEST_F(DownloadFilesTest, AStagingFolderThatIsALinkIsNotUsed) {
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directory(elsewhere);
    CreateSymbolicLinkW(staging.c_str(), elsewhere.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY);
    const DWORD attributes = GetFileAttributesW(staging.c_str());
    // Wine (8) reports the link made but makes none.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "this system made no folder link";
    const NewFile staged = files->stage("");
    EXPECT_EQ(staged.outcome, NewFile::Outcome::failed);
    EXPECT_EQ(staged.failure, SaveFailure::write_failed);  // not the download folder's fault
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// Staging on another volume (Wine's Z: at /dev/shm, where that is a file
// system of its own): the system copies the file into the held name.
class DownloadFilesAcrossVolumes : public DownloadFilesTest {
protected:
    DownloadFilesAcrossVolumes()
        : DownloadFilesTest(fs::is_directory("Z:\\dev\\shm") ? "Z:\\dev\\shm" : fs::temp_directory_path()) {}
};

TEST_F(DownloadFilesAcrossVolumes, AFinishedFileIsCopiedIntoItsHeldName) {
    if (!staging_root_.string().starts_with("Z:\\dev\\shm"))
        GTEST_SKIP() << "no other volume to stage on";
    ASSERT_EQ(reserve("notes.txt").outcome, NewFile::Outcome::created);
    const std::string staged = staged_with("copied across");
    ASSERT_EQ(move(staged, "notes.txt", 13).outcome, NewFile::Outcome::created);
    EXPECT_EQ(read(folder / "notes.txt"), "copied across");
    EXPECT_TRUE(fs::is_empty(staging));

    // And never over a name something else took meanwhile.
    write(folder / "taken.txt", "someone's file");
    EXPECT_EQ(move(staged_with("x"), "taken.txt", 1).outcome, NewFile::Outcome::name_taken);
    EXPECT_EQ(read(folder / "taken.txt"), "someone's file");
}

}  // namespace
}  // namespace platform
