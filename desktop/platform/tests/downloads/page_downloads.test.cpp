/*
 * Drives PageDownloads through a FakeView that plays both its DownloadView and its DownloadFiles,
 * recording each request as a line in done so tests can compare the exact order of calls. In the
 * shown flow, started holds a free name in the folder with an empty file, stages a file and tells
 * the engine to save there. finished moves the staged file onto the held name or discards it,
 * while failed, page_changed, closed and chosen settle the rest. A page's first download goes
 * ahead at once; later ones wait for an answer, one question at a time, and result notices wait
 * while a question shows.
 */
#include "downloads/page_downloads.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Every expected path and notice in these tests is built from this folder.
constexpr char folder[] = "/home/ann/Загрузки";

// The backend and the disk as the downloads see them: a folder of names,
// what they were asked to do, in order, and the notice on show.
class FakeView final : public DownloadView, public DownloadFiles {
public:
    // folder_problem lets a case make the folder itself unusable, before any name is tried.
    DownloadFolder download_folder() override { return {folder, folder_problem}; }
    // create_failure wins over everything else. A name already in names gives name_taken, so
    // PageDownloads must try another; a created name is recorded both as present and as held.
    NewFile reserve(const std::string& in, const std::string& name) override {
        if (create_failure) return {NewFile::Outcome::failed, "", *create_failure};
        if (!names.insert(name).second) return {NewFile::Outcome::name_taken, ""};
        reserved.insert(name);
        return {NewFile::Outcome::created, in + "/" + name};
    }
    // Ignores what it is given and numbers the staged paths staging/1, staging/2 in call order,
    // counting across every download of one view.
    NewFile stage(const std::string&) override {
        if (stage_failure) return {NewFile::Outcome::failed, "", *stage_failure};
        return {NewFile::Outcome::created, "staging/" + std::to_string(++staged)};
    }
    // The held name is freed first, since the empty file is what gets replaced, so a move onto its
    // own reservation succeeds. A name that something else took meanwhile has already left
    // reserved while staying in names, so it gives name_taken. move_failure is reported only after
    // the reservation is gone.
    NewFile move(const std::string& from, const std::string& in, const std::string& name,
                 std::optional<std::uint64_t> size) override {
        if (reserved.erase(name)) names.erase(name);
        if (move_failure) return {NewFile::Outcome::failed, "", *move_failure};
        if (!names.insert(name).second) return {NewFile::Outcome::name_taken, ""};
        done.push_back("move " + from + " " + std::to_string(size.value_or(0)) + " " + in + "/" + name);
        return {NewFile::Outcome::created, in + "/" + name};
    }
    // Only names still held as empty files are removed and logged; releasing a name already moved
    // over or taken by others does nothing.
    void release(const std::string& path) override {
        const std::string name = path.substr(path.rfind('/') + 1);
        if (!reserved.erase(name)) return;
        names.erase(name);
        done.push_back("release " + path);
    }
    // Staged files are not tracked, so discarding is only recorded.
    void discard(const std::string& from) override { done.push_back("discard " + from); }
    void save(DownloadId id, const std::string& path) override {
        done.push_back("save " + std::to_string(id) + " " + path);
    }
    void cancel(DownloadId id) override { done.push_back("cancel " + std::to_string(id)); }
    void open_folder(const std::string& path) override { done.push_back("open " + path); }
    // Flattens a notice to "text | detail [button]…" so the tests can compare a whole notice as
    // one line, and keeps whether the notice can be closed.
    void show_notice(const Notice& notice) override {
        std::string shown = notice.text;
        if (!notice.detail.empty()) shown += " | " + notice.detail;
        for (const Notice::Button& button : notice.buttons) shown += " [" + button.label + "]";
        done.push_back("notice " + shown);
        dismissable = notice.can_close;
    }
    void hide_notice() override { done.push_back("hide"); }

    std::set<std::string> names;     // every name in the folder
    std::set<std::string> reserved;  // those held by empty files of the downloads
    // Counter behind the staging/N paths.
    int staged = 0;
    std::optional<SaveFailure> folder_problem;
    std::optional<SaveFailure> create_failure;
    std::optional<SaveFailure> stage_failure;
    std::optional<SaveFailure> move_failure;
    // Every request in order; done() in the fixture empties it.
    std::vector<std::string> done;
    // Whether the last notice shown may be closed by the user.
    bool dismissable = false;
};

using Done = std::vector<std::string>;

class PageDownloadsTest : public ::testing::Test {
protected:
    // What the view was asked since the last look.
    Done done() { return std::exchange(view.done, {}); }

    FakeView view;
    // Declared after view, so view is built before PageDownloads takes it both as its view and as
    // its files.
    PageDownloads downloads{view, view};
};

// A page's first download, in each state of the folder, until the engine is
// done with it.
TEST(PageDownloads, TheFirstDownloadIsSavedUnderAFreeNameOrSaysWhyNot) {
    // notes.txt plus notes (1).txt up to notes (most_numbers).txt, so every name PageDownloads may
    // try is taken.
    std::set<std::string> crowded;
    for (int number = 0; number <= PageDownloads::most_numbers; ++number)
        crowded.insert(number ? "notes (" + std::to_string(number) + ").txt" : "notes.txt");
    const std::string in = std::string(folder) + "/";
    struct Case {
        const char* what;
        std::set<std::string> names;
        std::optional<SaveFailure> folder_problem;
        std::optional<SaveFailure> create_failure;
        std::optional<SaveFailure> stage_failure;
        const char* suggested;
        Done expected;
    };
    // In the read-only case notes.txt is taken as well, but create_failure makes reserve fail
    // before names are checked. Only the staging failure leaves a held name to release before the
    // cancel.
    const Case cases[] = {
        {"an empty folder", {}, {}, {}, {}, "notes.txt",
         {"save 7 staging/1", "move staging/1 14 " + in + "notes.txt",
          "notice Файл «notes.txt» сохранён в папке «/home/ann/Загрузки». [Открыть папку]"}},
        {"the name and the next taken", {"notes.txt", "notes (1).txt"}, {}, {}, {}, "notes.txt",
         {"save 7 staging/1", "move staging/1 14 " + in + "notes (2).txt",
          "notice Файл «notes (2).txt» сохранён в папке «/home/ann/Загрузки». [Открыть папку]"}},
        {"a name that climbs out of the folder", {}, {}, {}, {}, "../../.profile",
         {"save 7 staging/1", "move staging/1 14 " + in + "_.._.profile",
          "notice Файл «_.._.profile» сохранён в папке «/home/ann/Загрузки». [Открыть папку]"}},
        {"a file where the folder should be", {}, SaveFailure::not_a_folder, {}, {}, "notes.txt",
         {"cancel 7",
          "notice Не удалось сохранить файл «notes.txt». | «/home/ann/Загрузки» — это файл, а не папка."}},
        {"a folder that cannot be made", {}, SaveFailure::no_folder, {}, {}, "notes.txt",
         {"cancel 7", "notice Не удалось сохранить файл «notes.txt». | Папку «/home/ann/Загрузки» не удалось создать."}},
        {"a read-only folder", {"notes.txt"}, {}, SaveFailure::not_allowed, {}, "notes.txt",
         {"cancel 7",
          "notice Не удалось сохранить файл «notes.txt». | Нет прав на запись в папку «/home/ann/Загрузки»."}},
        {"a full disk", {}, {}, SaveFailure::disk_full, {}, "notes.txt",
         {"cancel 7", "notice Не удалось сохранить файл «notes.txt». | На диске не хватает места."}},
        {"no room to stage", {}, {}, {}, SaveFailure::disk_full, "notes.txt",
         {"release " + in + "notes.txt", "cancel 7",
          "notice Не удалось сохранить файл «notes.txt». | На диске не хватает места."}},
        {"every numbered name taken", crowded, {}, {}, {}, "notes.txt",
         {"cancel 7", "notice Не удалось сохранить файл «notes.txt». | "
                      "В папке «/home/ann/Загрузки» заняты все имена для этого файла."}},
    };
    // A new view per case, so staging numbers start again at 1.
    for (const Case& c : cases) {
        FakeView view;
        view.names = c.names;
        view.folder_problem = c.folder_problem;
        view.create_failure = c.create_failure;
        view.stage_failure = c.stage_failure;
        PageDownloads downloads(view, view);
        downloads.started(7, c.suggested);
        downloads.finished(7, 14, 14);  // for a cancelled download the engine tells nothing; nor may this
        EXPECT_EQ(view.done, c.expected) << c.what;
        // Whatever the outcome, no empty held file may remain in the folder.
        EXPECT_TRUE(view.reserved.empty()) << c.what;
    }
}

// What becomes of a download the engine calls finished.
TEST(PageDownloads, OnlyAWholeFileIsKeptAndNeverOverAnother) {
    const std::string in = std::string(folder) + "/";
    struct Case {
        const char* what;
        std::uint64_t received;
        std::optional<std::uint64_t> announced;
        std::optional<SaveFailure> move_failure;
        const char* taken_meanwhile;  // a name that something else takes while the engine writes
        Done expected;
    };
    // A cut-off download is discarded and its name released. After a failed move only the discard
    // shows, because the move already freed the name. A name taken meanwhile moves the file to the
    // next numbered name instead.
    const Case cases[] = {
        {"no length announced", 5, {}, {}, nullptr,
         {"move staging/1 5 " + in + "notes.txt",
          "notice Файл «notes.txt» сохранён в папке «/home/ann/Загрузки». [Открыть папку]"}},
        {"cut off before the announced length", 5, 9, {}, nullptr,
         {"discard staging/1", "release " + in + "notes.txt",
          "notice Не удалось сохранить файл «notes.txt». | Связь с сервером прервалась."}},
        {"the disk full as it is moved", 5, 5, SaveFailure::disk_full, nullptr,
         {"discard staging/1", "notice Не удалось сохранить файл «notes.txt». | На диске не хватает места."}},
        {"the held name taken by something else", 5, 5, {}, "notes.txt",
         {"move staging/1 5 " + in + "notes (1).txt",
          "notice Файл «notes (1).txt» сохранён в папке «/home/ann/Загрузки». [Открыть папку]"}},
    };
    for (const Case& c : cases) {
        FakeView view;
        view.move_failure = c.move_failure;
        PageDownloads downloads(view, view);
        downloads.started(7, "notes.txt");
        // Drops what started asked for, so only what finished asks for is compared.
        view.done.clear();
        if (c.taken_meanwhile) view.reserved.erase(c.taken_meanwhile);  // replaced: no longer the empty file
        downloads.finished(7, c.received, c.announced);
        EXPECT_EQ(view.done, c.expected) << c.what;
        EXPECT_TRUE(view.reserved.empty()) << c.what;
    }
}

// Download 1 is the page's first and is saved at once. Download 2 is asked about, and download 3
// waits unseen behind that question.
TEST_F(PageDownloadsTest, FurtherDownloadsWaitForAYesOneQuestionAtATime) {
    downloads.started(1, "first.txt");
    downloads.started(2, "second.txt");
    downloads.started(3, "third.txt");
    // Nothing of the two waiting reaches the folder; one question shows.
    EXPECT_EQ(done(), (Done{"save 1 staging/1",
                            "notice Страница хочет скачать ещё один файл: «second.txt». [Разрешить] [Запретить]"}));
    // Waiting downloads hold no name in the folder.
    EXPECT_EQ(view.names, std::set<std::string>{"first.txt"});
    // The question cannot be closed without an answer.
    EXPECT_FALSE(view.dismissable);

    // The first one's news waits while the question is on show; closing or
    // opening a folder does not answer it.
    downloads.finished(1, 3, std::nullopt);
    // The file itself is moved at once; only its notice is held back.
    EXPECT_EQ(done(), Done{"move staging/1 3 /home/ann/Загрузки/first.txt"});
    downloads.chosen(DownloadChoice::dismiss);
    downloads.chosen(DownloadChoice::open_folder);
    EXPECT_EQ(done(), Done{});

    // Allowing 2 saves it and brings up the question about 3.
    downloads.chosen(DownloadChoice::allow);
    EXPECT_EQ(done(), (Done{"save 2 staging/2",
                            "notice Страница хочет скачать ещё один файл: «third.txt». [Разрешить] [Запретить]"}));
    downloads.chosen(DownloadChoice::deny);
    // Denying 3 ends the questions, so the held notice for download 1 shows, and it can be closed.
    EXPECT_EQ(done(), (Done{"cancel 3",
                            "notice Файл «first.txt» сохранён в папке «/home/ann/Загрузки». [Открыть папку]"}));
    EXPECT_TRUE(view.dismissable);
    downloads.chosen(DownloadChoice::deny);  // nothing is asked any more
    EXPECT_EQ(done(), Done{});

    // With no question on show, a finished download's notice appears at once; opening its folder
    // then hides the notice.
    downloads.finished(2, 3, 3);
    downloads.chosen(DownloadChoice::open_folder);
    EXPECT_EQ(done(), (Done{"move staging/2 3 /home/ann/Загрузки/second.txt",
                            "notice Файл «second.txt» сохранён в папке «/home/ann/Загрузки». [Открыть папку]",
                            "open /home/ann/Загрузки", "hide"}));
    // A further page's download is still asked about: the page is the same.
    downloads.started(4, "fourth.txt");
    EXPECT_EQ(done(), Done{"notice Страница хочет скачать ещё один файл: «fourth.txt». [Разрешить] [Запретить]"});
}

TEST_F(PageDownloadsTest, AnotherPageCancelsWhatWaitsAndGetsItsOwnFreeDownload) {
    downloads.started(1, "first.txt");
    downloads.started(2, "second.txt");
    downloads.started(3, "third.txt");
    done();
    downloads.page_changed();
    // Both waiting downloads are cancelled in the order they came, and the question goes away.
    EXPECT_EQ(done(), (Done{"cancel 2", "cancel 3", "hide"}));
    // The engine's word on the cancelled ones tells the user nothing.
    downloads.failed(2, std::nullopt);
    downloads.finished(3, 3, 3);
    EXPECT_EQ(done(), Done{});

    // The new page's first download is saved without a question. first.txt is still held by
    // download 1, so it gets first (1).txt, and staging/2 because the view is shared.
    downloads.started(4, "first.txt");
    EXPECT_EQ(done(), Done{"save 4 staging/2"});
    EXPECT_TRUE(view.reserved.contains("first (1).txt"));
    // A download on its way is the engine's to finish across pages.
    downloads.page_changed();
    downloads.finished(1, 3, 3);
    EXPECT_EQ(done(), (Done{"move staging/1 3 /home/ann/Загрузки/first.txt",
                            "notice Файл «first.txt» сохранён в папке «/home/ann/Загрузки». [Открыть папку]"}));
}

TEST_F(PageDownloadsTest, ADownloadThatFailsOnItsWayLeavesNoFileAndSaysWhy) {
    downloads.started(1, "report.pdf");
    downloads.started(2, "photo.jpg");
    // Allowing 2 means both downloads are now on disk.
    downloads.chosen(DownloadChoice::allow);
    done();
    downloads.failed(1, SaveFailure::connection_lost);
    // A failure with a reason removes the staged file and the held name, then says why.
    EXPECT_EQ(done(), (Done{"discard staging/1", "release /home/ann/Загрузки/report.pdf",
                            "notice Не удалось сохранить файл «report.pdf». | Связь с сервером прервалась."}));
    EXPECT_FALSE(view.names.contains("report.pdf"));
    // Cancelled by the engine itself: the files go, with no word.
    downloads.failed(2, std::nullopt);
    EXPECT_EQ(done(), (Done{"discard staging/2", "release /home/ann/Загрузки/photo.jpg"}));
    EXPECT_TRUE(view.names.empty());
    downloads.failed(1, SaveFailure::write_failed);  // told once only
    EXPECT_EQ(done(), Done{});
}

TEST_F(PageDownloadsTest, AFailureWhileAskingShowsOnceTheQuestionsAreAnswered) {
    downloads.started(1, "report.pdf");
    downloads.started(2, "photo.jpg");
    done();
    // The files go at once, but the failure's notice waits behind the open question about download
    // 2.
    downloads.failed(1, SaveFailure::write_failed);
    EXPECT_EQ(done(), (Done{"discard staging/1", "release /home/ann/Загрузки/report.pdf"}));
    // Denying the last question lets the held failure notice show, and it can be closed.
    downloads.chosen(DownloadChoice::deny);
    EXPECT_EQ(done(), (Done{"cancel 2", "notice Не удалось сохранить файл «report.pdf». | "
                                        "Файл не удалось записать на диск."}));
    EXPECT_TRUE(view.dismissable);
    downloads.chosen(DownloadChoice::dismiss);
    EXPECT_EQ(done(), Done{"hide"});
}

TEST_F(PageDownloadsTest, AClosedViewCancelsEverythingAndRemovesItsFiles) {
    downloads.started(1, "report.pdf");
    downloads.started(2, "photo.jpg");
    done();
    downloads.closed();
    // The waiting download 2 is cancelled first and has nothing on disk; the running download 1 is
    // cancelled and its staged file and held name removed.
    EXPECT_EQ(done(), (Done{"cancel 2", "cancel 1", "discard staging/1", "release /home/ann/Загрузки/report.pdf"}));
    // After closing, the engine's report on download 1 changes nothing.
    downloads.finished(1, 3, 3);
    EXPECT_EQ(done(), Done{});
}

}  // namespace
}  // namespace platform
