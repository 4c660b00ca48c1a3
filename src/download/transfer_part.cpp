#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <thread>
#include <utility>

#include "context/event_names.h"
#include "download/folder_rescue.h"
#include "download/item_folder.h"
#include "download/job_tally.h"
#include "download/part_marks.h"
#include "download/progress.h"
#include "download/state_journal.h"
#include "download/state_save_burst.h"
#include "download/transfer_resume.h"
#include "download/transfer_steps.h"

namespace orv {
namespace {

// How often a transfer waiting for a part file another one writes looks
// again (and at pause and cancel).
constexpr std::chrono::milliseconds kPartBusyCheck{100};

}  // namespace

Status Transfer::prepare() {
  Status made = change_files([this]() -> Status {
    if (Status folder = prepare_item_folder(ctx_, item_); !folder) {
      return fail("Failed to create directory: " + folder.error());
    }
    clear_the_way(ctx_, item_, part_path_, final_path_);
    return ok_status();
  });
  if (!made || halt_ != Halt::none) return made;
  return claim_part();
}

// Takes the part file for this transfer alone, waiting while another
// transfer (of this process or another one sharing the folder) writes it,
// and decides how much of it is kept.
Status Transfer::claim_part() {
  while (true) {
    std::optional<PartFile> claimed;
    Status changed = change_files([&]() -> Status {
      Result<std::optional<PartFile>> tried = PartFile::try_claim(part_path_);
      if (!tried) return fail(tried.error());
      claimed = std::move(*tried);
      return ok_status();
    });
    if (!changed) return fail("Failed to open file: " + changed.error());
    if (halt_ != Halt::none) return ok_status();
    if (claimed) {
      file_.emplace(std::move(*claimed));
      Result<bool> adopted = adopt_part();
      if (!adopted) return fail(adopted.error());
      if (*adopted) tally_start();
      if (*adopted || halt_ != Halt::none) return ok_status();
      continue;  // a stranger was moved aside: the path is free now
    }
    if ((halt_ = read_halt()) != Halt::none) return ok_status();
    std::this_thread::sleep_for(kPartBusyCheck);
  }
}

// Keeps the file's bytes only when this core started it and knows the
// validator of the answer that did: the rest is then asked for with
// "If-Range", so it comes only from the same server file. A part file of this
// core without a validator starts over. A file this core did not start (one
// that ends in ".part" by name, another program's) is never written to: it
// is moved aside. False when it was moved aside and the path must be claimed
// again.
Result<bool> Transfer::adopt_part() {
  // The count an earlier attempt (or the state file) left says nothing of
  // this attempt, which starts from nothing unless it continues the part.
  offset_ = item_.downloaded = 0;
  const std::uint64_t existing = file_->size();
  if (existing == 0) return true;
  std::optional<PartMark> mark = read_part_mark(part_path_, file_->identity());
  std::optional<std::string> validator = mark ? mark->validator : file_->legacy_validator();
  if (!mark && !validator) {
    std::string moved;
    Status done = change_files([&]() -> Status {
      Result<std::string> to = file_->move_aside_file();
      if (!to) return fail(to.error());
      moved = std::move(*to);
      return ok_status();
    });
    file_.reset();
    if (halt_ != Halt::none) return true;
    if (!done) {
      return fail(
          "Failed to open file: \"" + part_path_ +
          "\" is not a partial download of this app and cannot be moved aside: " + done.error());
    }
    ctx_.shell->emit(event::kDownloadMovedAside, moved_aside_payload(item_, part_path_, moved));
    return false;
  }
  // size - 1 wraps for an unknown size, so any part file is kept then.
  if (validator && usable_validator(*validator) && existing <= item_.size - 1) {
    offset_ = item_.downloaded = existing;
    kept_validator_ = std::move(validator);
  }
  return true;
}

// The figures count the bytes this attempt starts from, not what an earlier
// attempt last reported.
void Transfer::tally_start() {
  with_generation(*ctx_.state, generation_, [&](DownloadManagerState& area) {
    tally_partial(area, final_path_, item_.downloaded);
  });
}

// Without a mark (the state folder cannot be written) the file is only a
// stranger to the next attempt: moved aside, never continued wrongly.
void Transfer::keep_part_mark() {
  const FileIdentity& file = file_->identity();
  const PartMark mark{std::filesystem::path(part_path_).filename(), file.device, file.inode,
                      file.born_ns, fresh_validator_};
  if (!write_part_mark(part_path_, mark)) {
    ctx_.log->warning("the part file \"" + part_path_ + "\" could not be marked as resumable");
  }
}

// Lets go of the part file; an empty one goes (this attempt's, or one an
// attempt killed before its first byte left), so a file that fails for good
// leaves nothing behind. Nobody else writes it while it is held.
void Transfer::release_part() {
  if (!file_) return;
  struct stat info {};
  const bool plain_file = ::lstat(part_path_.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  if (plain_file && file_->size() == 0) {
    (void)change_files([this] {
      file_->remove();
      remove_part_mark(part_path_, file_->identity());
      return ok_status();
    });
  }
  file_.reset();
}

// The file at the final path is the entry's after all: a part file an
// earlier attempt left (even a whole one, killed before its rename) is of no
// use any more, and goes with its mark.
void Transfer::discard_part() {
  if (!file_) return;
  (void)change_files([this] {
    // The file first: a kill between the two leaves a mark that names no
    // file, never a partial without its mark (taken for a stranger's).
    file_->remove();
    remove_part_mark(part_path_, file_->identity());
    return ok_status();
  });
  file_.reset();
}

Status Transfer::finish() {
  Status flushed = file_->sync();
  if (!flushed) return fail("Flush error: " + flushed.error());
  if (item_.size != 0) {
    const std::uint64_t actual = file_->size();
    if (actual != item_.size) {
      return fail("Incomplete: got " + std::to_string(actual) + " of " +
                  std::to_string(item_.size) + " bytes");
    }
  }
  if (Status cleared = remove_abandoned_partial_at_final_path(); !cleared) return cleared;
  if (halt_ != Halt::none) return ok_status();
  // The file is held until it has its final name: nobody appends to it after
  // the size check.
  return change_files([this]() -> Status {
    keep_what_stands_at_the_final_path();
    const FileIdentity finished = file_->identity();
    if (Status renamed = file_->rename_to(final_path_); !renamed) {
      return fail("Rename error: " + renamed.error());
    }
    file_.reset();
    remove_part_mark(part_path_, finished);
    return ok_status();
  });
}

// A partial this core started stands at the final name when an entry of an
// earlier catalog was called what this entry's part file is called now: it
// holds a fraction of a file the service still has, so it goes with its
// mark instead of being kept as a stray. While another transfer writes it,
// this one waits: renaming over it would let that transfer's own rename
// carry this file off.
Status Transfer::remove_abandoned_partial_at_final_path() {
  while (is_marked_part(final_path_)) {
    std::optional<PartFile> held;
    Status tried = change_files([&]() -> Status {
      Result<std::optional<PartFile>> claimed = PartFile::try_claim(final_path_);
      if (!claimed) return fail(claimed.error());
      held = std::move(*claimed);
      // Marked still, now that it is held: nobody took it over meanwhile.
      if (held && read_part_mark(final_path_, held->identity())) {
        remove_quietly(final_path_);
        remove_part_mark(final_path_, held->identity());
      }
      return ok_status();
    });
    if (!tried) return fail("Failed to open file: " + tried.error());
    if (halt_ != Halt::none || held) return ok_status();
    if ((halt_ = read_halt()) != Halt::none) return ok_status();
    std::this_thread::sleep_for(kPartBusyCheck);
  }
  return ok_status();
}

// A file already under the final name (another entry's under a name a
// catalog change gave to this one, the user's own, an older version of this
// file) is never replaced by other bytes: it is moved aside and the page told
// where. The same bytes (the file fetched again) are simply replaced.
void Transfer::keep_what_stands_at_the_final_path() {
  struct stat info {};
  if (::lstat(final_path_.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  // An empty file holds nothing to keep (often a partial another entry left
  // before its first byte): the rename replaces it.
  if (info.st_size == 0 || file_->same_bytes_as(final_path_)) return;
  Result<std::string> moved = move_aside(final_path_);
  if (moved) {
    ctx_.shell->emit(event::kDownloadMovedAside, moved_aside_payload(item_, final_path_, *moved));
  }
}

NextStep Transfer::complete() {
  const std::uint64_t size = file_size(final_path_).value_or(item_.size);
  // The file is the one the last answer described; a continued part file's
  // answer may repeat no validator, and then the kept one still holds.
  const std::string validator = fresh_validator_.value_or(kept_validator_.value_or(""));
  const bool current = with_generation(*ctx_.state, generation_, [&](DownloadManagerState& area) {
    leave_active(area, item_);
    if (area.completed_paths.insert(final_path_, item_.catalog_id.value_or(std::string()),
                                    validator)) {
      area.completed_bytes += size;
    }
    tally_completed(area, final_path_, size, item_.size != 0);
    journal_completed(area, item_, final_path_, size, validator);
  });
  if (!current) return {};
  ctx_.shell->emit(event::kDownloadComplete, complete_payload(item_));
  // Saves of a run of small files are folded into bursts; the next item
  // starts without waiting for the write.
  return NextStep{request_state_save(ctx_, generation_), {}};
}

}  // namespace orv
