// The one shared object of the core: the download area and the
// authentication area, each behind its own mutex. The two are never locked
// one inside the other.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/auth_records.h"
#include "model/download_item.h"
#include "model/guarded.h"
#include "model/item_queue.h"
#include "model/path_set.h"
#include "model/transfer_settings.h"

namespace orv {

// The earliest moment the next attempt of an item a failed attempt put back
// may start. Held in memory only: a restarted queue tries the item at once.
struct RetryHold {
  std::string id;  // with the final path: two copies of one media share an id
  std::string final_path;
  std::uint64_t generation = 0;  // the area's, so a cleared area ignores it
  std::chrono::steady_clock::time_point not_before;
};

// A host that answered 429 or 503 during a job (see download/host_courtesy.h).
// Held in memory only, for the job it was met in.
struct HostCourtesy {
  std::string host;
  std::uint64_t generation = 0;                        // the area's, so a cleared area ignores it
  std::chrono::steady_clock::time_point not_before{};  // its Retry-After
  std::uint32_t refusals = 0;
  std::size_t lanes = 0;  // transfers it gets at once; 0: as many as the queue runs
};

// The current job in files and bytes, from which every figure the page shows
// is drawn (see download/job_tally.h). Files done are not counted but
// derived from what is left, so a completion is never counted twice.
struct JobTally {
  std::uint64_t files = 0;  // every file of the job, those already on disk included
  std::uint64_t bytes = 0;
  std::uint64_t on_disk_files = 0;  // found on disk when the job started
  std::uint64_t on_disk_bytes = 0;
  std::uint64_t done_bytes = 0;     // of the files the job downloaded
  std::uint64_t dropped_files = 0;  // taken out of the job by a cancel
  std::uint64_t dropped_bytes = 0;
  // Bytes in the part files of the job's unfinished items, by final path;
  // memory only: a paused transfer's bytes stay counted until it goes on.
  std::vector<std::pair<std::string, std::uint64_t>> partial;
};

// The service could not be reached at all: the queue holds until `until`
// and then tries again, each time a little later (see download/service_wait.h).
struct ServiceWait {
  std::uint32_t misses = 0;  // attempts in a row that reached no server
  std::uint64_t generation = 0;
  std::chrono::steady_clock::time_point until{};
  std::string last_error;
};

// The download area: the queue, counters, settings and run flags of the
// current studio. Its form in the state file is DownloadState.
struct DownloadManagerState {
  std::optional<std::uint64_t> studio_id;
  ItemQueue queue;
  std::vector<std::string> active;  // ids of the items in transfer
  // Copies of the items in transfer (their tasks own the originals), so that
  // a save lists them and a restart queues them again.
  std::vector<DownloadItem> in_transfer;
  // The items cancels dropped since the area was last cleared: their partial
  // files are still the job's to delete. Each cancel moves the queue here
  // whole, still packed, so keeping it costs no more than the queue did.
  std::vector<ItemQueue> dropped;
  std::vector<DownloadItem> failed;
  // Items waiting out their retry delay (see RetryHold); never written.
  std::vector<RetryHold> retry_holds;
  std::optional<std::string> download_path;
  PathSet completed_paths;
  std::uint64_t bytes_downloaded = 0;
  std::uint64_t completed_bytes = 0;
  std::uint64_t total_bytes = 0;
  std::size_t max_concurrent = kDefaultConcurrent;
  std::uint64_t bandwidth_limit = 0;  // whole megabits per second, 0 = unlimited
  // The pacing clock all transfers share under the bandwidth limit: until
  // when, on the context's monotonic clock, the bytes received so far are
  // paid for (see download/throttle.h).
  double paced_until_ms = 0;
  std::vector<HostCourtesy> host_courtesy;
  bool paused = false;
  bool cancelled = false;
  JobTally job;
  ServiceWait service_wait;
  // Records of completions and failures not yet in the state file's journal
  // (see download/state_journal.h); emptied by every snapshot.
  std::string journal_pending;
  // The queue changed in a way no journal record describes (a new job, a
  // cancel, failed items queued again): the next save is a whole snapshot.
  bool needs_snapshot = false;
  // Bumped whenever the area is cleared or switched to another studio. A
  // transfer remembers the generation it started in and touches nothing once
  // the area has moved on.
  std::uint64_t generation = 0;
};

struct AuthState {
  std::optional<StudioInfo> studio_info;
  std::optional<std::string> provider;
  std::optional<std::string> session_id;
  std::optional<UserProfile> user_profile;
  bool admin_unlocked = false;
};

struct AppState {
  Guarded<DownloadManagerState> download_area;
  Guarded<AuthState> auth;
};

inline std::shared_ptr<AppState> make_app_state() {
  return std::make_shared<AppState>();
}

}  // namespace orv
