// The state file's journal: what a large queue's progress changed since its
// last whole snapshot, one JSON object a line, so a finished file costs a few
// hundred bytes on disk instead of a rewrite of the whole queue.
//
//   {"journal":1,"snapshot":1765843200123}      first line: the snapshot it follows
//   {"done":"<id>","path":"<final path>","size":N,"entry":"<catalog id>","validator":"<v>"}
//   {"failed":{...the item...}}
//   {"bytes_downloaded":N}
//
// A record names its queue item by id and final path together ("done": the
// id, "path": where the file went; "failed": the item's own): a media listed
// in two playlists is queued twice under one id, once per folder.
//
// A journal counts only after the state file stamped with its "snapshot"
// value; a newer snapshot holds everything it says, so a journal left behind
// by a crash between the two is ignored. Replaying is idempotent as well, and
// a line cut by a crash is skipped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "model/app_state.h"
#include "model/download_item.h"

namespace orv {

// "state-7.json" -> "state-7.journal", beside it.
std::filesystem::path journal_path_for(const std::filesystem::path& state_path);

// Records a change in the area's pending journal text. Called in the same
// locked section as the change, so a snapshot taken under the area's lock
// either holds a change or finds its record still pending, never both.
// `validator` is the one the file was downloaded with ("" for none).
void journal_completed(DownloadManagerState& area, const DownloadItem& item,
                       const std::string& final_path, std::uint64_t size,
                       std::string_view validator = {});
void journal_failed(DownloadManagerState& area, const DownloadItem& item);

// The first line of a journal following the snapshot stamped `timestamp`.
std::string journal_header(std::uint64_t snapshot_timestamp);
// The job's byte count, so a restart shows the progress between completions.
std::string journal_bytes_downloaded(std::uint64_t bytes);

struct ReplayOutcome {
  bool applies = false;  // the journal follows this snapshot
  std::size_t records = 0;
  bool clean = false;  // every line read and the last one ended: safe to append to
};

// Applies `journal` to an area just loaded from the snapshot stamped
// `snapshot_timestamp`: finished items leave the queue and their paths count
// as completed (their bytes once), failed items move to the failed list
// (each item once), the byte count never goes back.
ReplayOutcome replay_journal(std::string_view journal, std::uint64_t snapshot_timestamp,
                             DownloadManagerState& area);

}  // namespace orv
