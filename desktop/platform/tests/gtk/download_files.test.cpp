// The system's download files on real folders: what others may have put in
// the download folder is never written through, replaced or removed.
#include "system/download_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace platform {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class DownloadFilesTest : public ::testing::Test {
protected:
    explicit DownloadFilesTest(fs::path staging_parent = fs::temp_directory_path()) {
        root_ = make_temporary(fs::temp_directory_path());
        folder = root_ / "Downloads";
        fs::create_directory(folder);
        staging_root_ = make_temporary(staging_parent);
        staging = staging_root_ / "downloads";
        files = system_download_files(staging);
    }
    ~DownloadFilesTest() override {
        files.reset();  // its downloads under way go first
        fs::remove_all(root_);
        fs::remove_all(staging_root_);
    }

    static fs::path make_temporary(const fs::path& in) {
        std::string name = (in / "download-files-XXXXXX").string();
        EXPECT_NE(mkdtemp(name.data()), nullptr);
        return name;
    }

    // A download written by "the engine" into a new staged file, its name
    // held at `reserved`.
    std::string staged_with(const std::string& text, const std::string& reserved = "") {
        const NewFile staged = files->stage(reserved);
        EXPECT_EQ(staged.outcome, NewFile::Outcome::created);
        write(staged.path, text);
        write(staged.path + ".partial", "what the engine left");
        return staged.path;
    }

    fs::path root_, staging_root_;

public:
    fs::path folder, staging;
    std::unique_ptr<DownloadFiles> files;
};

TEST_F(DownloadFilesTest, AFinishedFileTakesItsHeldNameAndLeavesNothingInStaging) {
    const NewFile held = files->reserve(folder, "notes.txt");
    ASSERT_EQ(held.outcome, NewFile::Outcome::created);
    EXPECT_EQ(held.path, (folder / "notes.txt").string());
    EXPECT_EQ(fs::file_size(held.path), 0u);
    EXPECT_EQ(files->reserve(folder, "notes.txt").outcome, NewFile::Outcome::name_taken);
    // Nobody else may enter the staging folder.
    const std::string staged = staged_with("the download");
    EXPECT_EQ(fs::status(staging).permissions() & fs::perms::all, fs::perms::owner_all);

    const NewFile moved = files->move(staged, folder, "notes.txt", 12);
    ASSERT_EQ(moved.outcome, NewFile::Outcome::created);
    EXPECT_EQ(read(folder / "notes.txt"), "the download");
    EXPECT_TRUE(fs::is_empty(staging));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);
}

TEST_F(DownloadFilesTest, NothingPlantedInTheFolderIsFollowedReplacedOrRemoved) {
    const fs::path victim = root_ / "victim.txt";
    write(victim, "the victim's text");

    // A link where a name is to be held: the name is taken, the link stays.
    fs::create_symlink(victim, folder / "linked.txt");
    fs::create_symlink(root_ / "nowhere", folder / "dangling.txt");
    EXPECT_EQ(files->reserve(folder, "linked.txt").outcome, NewFile::Outcome::name_taken);
    EXPECT_EQ(files->reserve(folder, "dangling.txt").outcome, NewFile::Outcome::name_taken);
    EXPECT_FALSE(fs::exists(root_ / "nowhere"));

    // The held name replaced by a link, or by someone's file, while the
    // engine writes: the finished file does not go there.
    for (const bool as_link : {true, false}) {
        const std::string name = as_link ? "swapped-for-a-link.txt" : "swapped-for-a-file.txt";
        ASSERT_EQ(files->reserve(folder, name).outcome, NewFile::Outcome::created);
        const std::string staged = staged_with("the download");
        fs::remove(folder / name);
        if (as_link) fs::create_symlink(victim, folder / name);
        else write(folder / name, "someone's file");
        EXPECT_EQ(files->move(staged, folder, name, 12).outcome, NewFile::Outcome::name_taken) << name;
        files->release((folder / name).string());
        EXPECT_EQ(read(folder / name), as_link ? "the victim's text" : "someone's file") << name;
        EXPECT_EQ(fs::is_symlink(folder / name), as_link) << name;
        EXPECT_EQ(read(staged), "the download") << "kept for another name";
        files->discard(staged);
    }
    EXPECT_EQ(read(victim), "the victim's text");
    EXPECT_TRUE(fs::is_empty(staging));

    // A held file that someone has filled is theirs now: release leaves it.
    ASSERT_EQ(files->reserve(folder, "filled.txt").outcome, NewFile::Outcome::created);
    write(folder / "filled.txt", "filled since");
    files->release((folder / "filled.txt").string());
    EXPECT_EQ(read(folder / "filled.txt"), "filled since");
    // An untouched one goes.
    ASSERT_EQ(files->reserve(folder, "untouched.txt").outcome, NewFile::Outcome::created);
    files->release((folder / "untouched.txt").string());
    EXPECT_FALSE(fs::exists(folder / "untouched.txt"));
}

TEST_F(DownloadFilesTest, AFileShorterThanTheEngineSaidIsNotKept) {
    ASSERT_EQ(files->reserve(folder, "cut.bin").outcome, NewFile::Outcome::created);
    const std::string staged = staged_with("short");
    const NewFile moved = files->move(staged, folder, "cut.bin", 327680);
    EXPECT_EQ(moved.outcome, NewFile::Outcome::failed);
    EXPECT_EQ(moved.failure, SaveFailure::write_failed);
    EXPECT_EQ(fs::file_size(folder / "cut.bin"), 0u);  // still only held
}

// A process that ends mid-download (its files dropped here unfinished, as a
// crash drops them) leaves a staged file and a held name: the next start
// removes both, but not a download another process still has, nor a held
// name someone has filled or replaced since.
TEST_F(DownloadFilesTest, WhatAnEndedProcessLeftIsRemovedAtTheNextStart) {
    const auto age = [&] {
        for (const auto& entry : fs::directory_iterator(staging))
            fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - std::chrono::minutes(5));
    };
    const auto ended_mid_download = [&](const std::string& name) {
        auto process = system_download_files(staging);
        const NewFile held = process->reserve(folder, name);
        EXPECT_EQ(held.outcome, NewFile::Outcome::created);
        const NewFile staged = process->stage(held.path);
        EXPECT_EQ(staged.outcome, NewFile::Outcome::created);
        write(staged.path, "half of it");
        return held.path;
    };
    const std::string left = ended_mid_download("report.pdf");
    const std::string filled = ended_mid_download("filled.txt");
    const std::string replaced = ended_mid_download("replaced.txt");
    write(filled, "the user's own words");
    fs::remove(replaced);
    write(root_ / "victim", "");
    fs::create_symlink(root_ / "victim", replaced);

    // Still under way in a running process: kept, however old.
    const NewFile running_held = files->reserve(folder, "running.bin");
    const std::string running = staged_with("going on", running_held.path);
    age();
    EXPECT_EQ(std::distance(fs::directory_iterator(staging), {}), 4);

    auto next_start = system_download_files(staging);
    EXPECT_FALSE(fs::exists(fs::symlink_status(left)));
    EXPECT_EQ(read(filled), "the user's own words");
    EXPECT_TRUE(fs::is_symlink(replaced));
    EXPECT_TRUE(fs::exists(root_ / "victim"));
    EXPECT_EQ(std::distance(fs::directory_iterator(staging), {}), 1);
    EXPECT_EQ(read(running), "going on");
    EXPECT_EQ(files->move(running, folder, "running.bin", 8).outcome, NewFile::Outcome::created);

    // A folder just made may be another process's, not yet locked.
    const std::string fresh = ended_mid_download("fresh.txt");
    system_download_files(staging);
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_EQ(std::distance(fs::directory_iterator(staging), {}), 1);
}

TEST_F(DownloadFilesTest, AStagingFolderThatIsALinkIsNotUsed) {
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directory(elsewhere);
    fs::create_directory_symlink(elsewhere, staging);
    const NewFile staged = files->stage("");
    EXPECT_EQ(staged.outcome, NewFile::Outcome::failed);
    EXPECT_EQ(staged.failure, SaveFailure::write_failed);  // not the download folder's fault
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// Staging in a file system of its own (/dev/shm, where it is one): the file
// is copied into the held name.
class DownloadFilesAcrossFileSystems : public DownloadFilesTest {
protected:
    DownloadFilesAcrossFileSystems()
        : DownloadFilesTest(fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path()) {}
};

TEST_F(DownloadFilesAcrossFileSystems, AFinishedFileIsCopiedIntoItsHeldName) {
    struct stat one, other;
    if (stat(folder.c_str(), &one) != 0 || stat(staging.parent_path().c_str(), &other) != 0 ||
        one.st_dev == other.st_dev)
        GTEST_SKIP() << "/dev/shm is on the same file system as " << folder;
    ASSERT_EQ(files->reserve(folder, "notes.txt").outcome, NewFile::Outcome::created);
    const std::string staged = staged_with("copied across");
    ASSERT_EQ(files->move(staged, folder, "notes.txt", 13).outcome, NewFile::Outcome::created);
    EXPECT_EQ(read(folder / "notes.txt"), "copied across");
    EXPECT_FALSE(fs::is_symlink(folder / "notes.txt"));
    EXPECT_TRUE(fs::is_empty(staging));

    // And never over a name something else took meanwhile.
    write(folder / "taken.txt", "someone's file");
    EXPECT_EQ(files->move(staged_with("x"), folder, "taken.txt", 1).outcome, NewFile::Outcome::name_taken);
    EXPECT_EQ(read(folder / "taken.txt"), "someone's file");
}

}  // namespace
}  // namespace platform
