/*
 * Drives one page's downloads. started either places the first download at once or queues it
 * behind a yes/no question, and place reserves a numbered name and a staging file before handing
 * the staging path to the engine. finished and failed take the saving back out to keep or drop its
 * files. tell and ask_next share the notice bar: while a question shows, the latest notice told is
 * held and shown once the queue empties. page_changed cancels queued downloads, and closed cancels
 * those being saved too.
 */
#include "downloads/page_downloads.h"

#include <algorithm>
#include <utility>

#include "downloads/download_name.h"
#include "texts.h"

namespace platform {
namespace {

Notice::Button button(std::string_view label, DownloadChoice choice) {
    // The choice travels as the button's int value, and chosen reads it back as a DownloadChoice.
    return {std::string(label), static_cast<int>(choice)};
}

Notice saved_notice(const std::string& name, const std::string& folder) {
    return {Notice::Kind::information, texts::file_saved(name, folder), "",
            {button(texts::open_folder, DownloadChoice::open_folder)}, true};
}

Notice question(const std::string& name) {
    return {Notice::Kind::question, texts::another_download(name), "",
            {button(texts::allow, DownloadChoice::allow), button(texts::deny, DownloadChoice::deny)}, false};
}

Notice failure_notice(const std::string& name, SaveFailure why, const std::string& folder) {
    return {Notice::Kind::failure, texts::file_not_saved(name), texts::save_failure(why, folder), {}, true};
}

}  // namespace

void PageDownloads::started(DownloadId id, std::string_view suggested_name) {
    std::string name = safe_download_name(suggested_name);
    // exchange marks the free download as used and returns the old flag, so only the first
    // download since the last page change skips the question.
    if (!std::exchange(had_download_, true)) {
        place(id, name);
        return;
    }
    // Nothing reaches the disk before the user's yes.
    waiting_.push_back({id, std::move(name)});
    // While a question is on show, a new download only joins the queue; ask_next shows the front
    // one.
    if (!asking_) ask_next();
}

void PageDownloads::finished(DownloadId id, std::uint64_t received, std::optional<std::uint64_t> announced) {
    std::optional<Saving> saved = take_saving(id);
    // Ids not being saved, such as queued or already dropped ones, are ignored.
    if (!saved) return;
    // The engine may end a download cut off by the server as if it were whole.
    if (announced && received != *announced) {
        drop(*saved);
        tell(failure_notice(saved->name(), SaveFailure::connection_lost, saved->folder));
        return;
    }
    keep(*saved, received);
}

void PageDownloads::failed(DownloadId id, std::optional<SaveFailure> why) {
    std::optional<Saving> lost = take_saving(id);
    if (!lost) return;
    drop(*lost);
    // No reason means a cancel, which removes the files but tells the user nothing.
    if (why) tell(failure_notice(lost->name(), *why, lost->folder));
}

void PageDownloads::page_changed() {
    had_download_ = false;
    // Downloads already being saved keep running; only queued ones are cancelled.
    for (const Waiting& waiting : waiting_) view_.cancel(waiting.id);
    waiting_.clear();
    // With the queue now empty, ask_next clears asking_ and shows the held notice or hides the
    // bar.
    if (asking_) ask_next();
}

void PageDownloads::chosen(DownloadChoice choice) {
    switch (choice) {
    case DownloadChoice::allow:
    case DownloadChoice::deny: {
        // An answer with no question on show, or with nothing queued, is ignored.
        if (!asking_ || waiting_.empty()) return;
        const Waiting answered = std::move(waiting_.front());
        waiting_.pop_front();
        if (choice == DownloadChoice::allow) place(answered.id, answered.name);
        else view_.cancel(answered.id);
        ask_next();
        return;
    }
    case DownloadChoice::open_folder:
    case DownloadChoice::dismiss:
        // The buttons of a saved or failure notice do nothing while a question is on show.
        if (asking_) return;
        // shown_folder_ is empty for a failure notice, which tell gets with its default empty
        // folder.
        if (choice == DownloadChoice::open_folder && !shown_folder_.empty()) view_.open_folder(shown_folder_);
        shown_folder_.clear();
        view_.hide_notice();
        return;
    }
}

void PageDownloads::closed() {
    for (const Waiting& waiting : waiting_) view_.cancel(waiting.id);
    waiting_.clear();
    for (const Saving& saving : saving_) {
        view_.cancel(saving.id);
        drop(saving);
    }
    saving_.clear();
}

void PageDownloads::place(DownloadId id, const std::string& name) {
    const DownloadFolder folder = view_.download_folder();
    std::optional<SaveFailure> why = folder.problem;
    // Tries "notes.txt", then "notes (1).txt", and so on up to number 1000; a folder problem skips
    // the loop altogether.
    for (int number = 0; !why && number <= most_numbers; ++number) {
        const std::string numbered = numbered_name(name, number);
        const NewFile reserved = files_.reserve(folder.path, numbered);
        // A failed reserve sets why, and the loop then ends at its condition after continue.
        if (reserved.outcome == NewFile::Outcome::failed) why = reserved.failure;
        if (reserved.outcome != NewFile::Outcome::created) continue;
        const NewFile staged = files_.stage(reserved.path);
        if (staged.outcome != NewFile::Outcome::created) {
            // The held name is given back when staging fails, so nothing is left behind.
            files_.release(reserved.path);
            why = staged.failure;
            break;
        }
        saving_.push_back({id, name, number, folder.path, reserved.path, staged.path});
        view_.save(id, staged.path);
        return;
    }
    view_.cancel(id);
    // Running out of numbers without any failure reports names_taken, for example when all 1001
    // names are taken.
    tell(failure_notice(name, why.value_or(SaveFailure::names_taken), folder.path));
}

// The finished file goes under its held name; should something else have
// taken that name meanwhile, under the next free number.
void PageDownloads::keep(const Saving& saving, std::uint64_t size) {
    // Starting as name_taken makes the loop run at least once.
    NewFile moved{NewFile::Outcome::name_taken, ""};
    int number = saving.number;
    // number ends one past the name that worked: held 0, taken, then 1 created leaves number at 2,
    // hence number - 1 below.
    for (; moved.outcome == NewFile::Outcome::name_taken && number <= most_numbers; ++number)
        moved = files_.move(saving.staged, saving.folder, numbered_name(saving.base, number), size);
    if (moved.outcome == NewFile::Outcome::created) {
        // The folder goes with the notice so that open_folder knows what to open.
        tell(saved_notice(numbered_name(saving.base, number - 1), saving.folder), saving.folder);
        return;
    }
    drop(saving);
    // Only a loop that ran out of numbers while every name stayed taken ends as names_taken.
    const SaveFailure why = moved.outcome == NewFile::Outcome::failed ? moved.failure : SaveFailure::names_taken;
    tell(failure_notice(saving.name(), why, saving.folder));
}

void PageDownloads::drop(const Saving& saving) {
    files_.discard(saving.staged);
    files_.release(saving.reserved);
}

// A question stays on show until it is answered; what is told meanwhile
// waits for the last answer.
void PageDownloads::tell(Notice notice, std::string folder) {
    if (asking_) {
        // Only one notice is held; a later tell replaces the earlier one.
        held_.emplace(std::move(notice), std::move(folder));
        return;
    }
    shown_folder_ = std::move(folder);
    view_.show_notice(notice);
}

void PageDownloads::ask_next() {
    // asking_ is worked out again from the queue on each call, never carried over.
    asking_ = !waiting_.empty();
    if (asking_) {
        view_.show_notice(question(waiting_.front().name));
    } else if (held_) {
        // held_ is cleared before tell runs, and with asking_ now false, tell shows the notice at
        // once.
        auto [notice, folder] = *std::exchange(held_, std::nullopt);
        tell(std::move(notice), std::move(folder));
    } else {
        view_.hide_notice();
    }
}

std::string PageDownloads::Saving::name() const { return numbered_name(base, number); }

std::optional<PageDownloads::Saving> PageDownloads::take_saving(DownloadId id) {
    const auto found = std::find_if(saving_.begin(), saving_.end(), [id](const Saving& s) { return s.id == id; });
    if (found == saving_.end()) return std::nullopt;
    // Removing the entry means a second finished or failed call for the same id finds nothing.
    Saving saving = std::move(*found);
    saving_.erase(found);
    return saving;
}

}  // namespace platform
