#pragma once
// The downloads of one web view's page, the same on every engine that
// leaves them to the platform. The page's first download is saved at once;
// each further one waits for the user's yes in the window's bar, one
// question at a time, and is cancelled on no or when another page comes.
// A download goes to the user's download folder under a safe name that no
// file there has ("notes (1).txt" beside "notes.txt"), held from the start
// (see download_files.h); the engine writes into a private staging folder,
// and only a complete file is moved under that name. A download that cannot
// be saved says why in the bar, and leaves nothing behind.
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend.h"
#include "notice.h"
#include "system/download_files.h"

namespace platform {

// What the user can answer in the download bar.
enum class DownloadChoice { dismiss = Notice::closed, allow, deny, open_folder };

// What the downloads of a page ask of the web view and its window.
class DownloadView {
public:
    virtual ~DownloadView() = default;
    virtual DownloadFolder download_folder() = 0;
    // The engine saves the download into the file at `path`, a new one.
    virtual void save(DownloadId id, const std::string& path) = 0;
    // The engine drops the download; the backend tells nothing more of it.
    virtual void cancel(DownloadId id) = 0;
    virtual void open_folder(const std::string& folder) = 0;
    // Shows the notice (answered with DownloadChoice values), in place of
    // any other of the downloads', or hides it.
    virtual void show_notice(const Notice& notice) = 0;
    virtual void hide_notice() = 0;
};

class PageDownloads {
public:
    // Past this many numbered names the folder is taken as unusable.
    static constexpr int most_numbers = 1000;

    PageDownloads(DownloadView& view, DownloadFiles& files) : view_(view), files_(files) {}

    // The engine has a download of the page with the name the server
    // suggests and waits for the platform to place or cancel it.
    void started(DownloadId id, std::string_view suggested_name);
    // The engine has saved the download: `received` bytes, of `announced`
    // when the server named the length. Only a complete file is kept.
    void finished(DownloadId id, std::uint64_t received, std::optional<std::uint64_t> announced);
    // The engine stopped the download on its way: for `why`, or, with
    // nothing, because it was cancelled, which tells the user nothing.
    void failed(DownloadId id, std::optional<SaveFailure> why);
    // Another page is on show.
    void page_changed();
    // The user pressed a button of the bar.
    void chosen(DownloadChoice choice);
    // The web view is gone: every download of it is cancelled and its files
    // removed.
    void closed();

private:
    struct Waiting {
        DownloadId id;
        std::string name;  // already made safe
    };
    struct Saving {
        DownloadId id;
        std::string base;  // already made safe
        int number;        // held as numbered_name(base, number)
        std::string folder;
        std::string reserved;  // the empty file holding the name
        std::string staged;    // where the engine writes
        std::string name() const;
    };

    void place(DownloadId id, const std::string& name);
    void keep(const Saving& saving, std::uint64_t size);
    void drop(const Saving& saving);
    void tell(Notice notice, std::string folder = {});
    void ask_next();
    std::optional<Saving> take_saving(DownloadId id);

    DownloadView& view_;
    DownloadFiles& files_;
    bool had_download_ = false;       // the page's one free download is used
    bool asking_ = false;             // a question is on show
    std::deque<Waiting> waiting_;     // asked about front first
    std::vector<Saving> saving_;
    std::optional<std::pair<Notice, std::string>> held_;  // told while a question was on show, and its folder
    std::string shown_folder_;  // the folder of the saved notice on show
};

}  // namespace platform
