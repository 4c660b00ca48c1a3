#include "download/start_download.h"

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "auth/auth_view.h"
#include "catalog/media_list.h"
#include "download/download_area.h"
#include "download/download_location.h"
#include "download/folder_paths.h"
#include "download/job_tally.h"
#include "download/keepalive.h"
#include "download/part_marks.h"
#include "download/queue_processor.h"
#include "download/service_wait.h"
#include "download/state_file.h"
#include "download/state_save_burst.h"
#include "download/transfer_file.h"
#include "service/catalog_fetch.h"

namespace orv {
namespace {

struct JobCounts {
  std::uint64_t count = 0;
  std::uint64_t skipped = 0;
  std::uint64_t generation = 0;  // the area's, with the job in it
};

enum class OnDisk { nothing, the_file, something_else, maybe_the_file };

// What stands at the entry's final path: the entry's file, unless it is a
// folder, a file of another size than the catalog's (another entry's, under a
// name a catalog change gave to this one, or the user's own: the transfer
// keeps it aside), or a partial this core started for another entry (one
// whose final path ends where this one's begins: "X" and "X.part"). An empty
// file where the catalog gives no size may be the file, or a partial left
// before its first byte: only a finished download of the entry settles it.
OnDisk look_at(const std::string& file, std::uint64_t size) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return OnDisk::nothing;
  // A folder left where a catalog change now puts a file is not the file: the
  // entry is queued, and fails for all to see if the folder is still there.
  if (S_ISDIR(info.st_mode)) return OnDisk::something_else;
  if (size != 0 && S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) != size) {
    return OnDisk::something_else;
  }
  if (file.ends_with(".part") && is_marked_part(file)) return OnDisk::something_else;
  if (size == 0 && S_ISREG(info.st_mode) && info.st_size == 0) return OnDisk::maybe_the_file;
  return OnDisk::the_file;
}

// The entry's texts move into the item: a large job holds each once.
DownloadItem new_item(MediaItem&& media, const std::string& batch_id, std::string&& folder) {
  DownloadItem item;
  item.id = batch_id + "-" + media.id;
  item.catalog_id = std::move(media.id);
  item.batch_id = batch_id;
  item.key = std::move(media.key);
  item.url = std::move(media.url);
  item.filename = std::move(media.filename);
  item.path = std::move(folder);
  item.size = media.size;
  return item;
}

// The job's queue and the files already on disk, built entry by entry as the
// list is made, before the area is locked (a stat a file): a large studio's
// list is never held whole beside its queue.
struct PreparedJob {
  ItemQueue queue;
  PathSet present;  // final paths of files already on disk, noted with their entry
  std::uint64_t present_bytes = 0;
  std::uint64_t total_bytes = 0;
  // The entry a finished download put at a path, as the area records it
  // (looked up under its lock): "" when not known, nothing when none did.
  std::function<std::optional<std::string>(const std::string&)> recorded_entry;
  // Completed paths whose file another entry put there: this job's entry of
  // that path is queued, and the area forgets the other's completion.
  std::unordered_map<std::string, std::uint64_t> reassigned;  // path -> size
  // Final paths that items of earlier jobs, queued or failed, were to fill,
  // and what this job decides for each it meets: "" when it queues its own
  // item there, else the catalog id whose file is already on disk there.
  std::unordered_set<std::string> earlier;
  std::unordered_map<std::string, std::string> decided;
};

// An earlier item whose file would stand at this entry's part file ("X.part"
// for "X"), or whose part file at this entry's file ("X" for "X.part"),
// would have the two write one path: it gives way, as one at this very path
// does.
void decide_neighbours(PreparedJob& job, const std::string& file) {
  if (job.earlier.empty()) return;
  constexpr std::string_view kPart = ".part";
  const std::string part = file + std::string(kPart);
  if (job.earlier.contains(part)) job.decided.emplace(part, std::string());
  if (file.ends_with(kPart)) {
    const std::string base = file.substr(0, file.size() - kPart.size());
    if (job.earlier.contains(base)) job.decided.emplace(base, std::string());
  }
}

void add_to_job(PreparedJob& job, MediaItem&& entry, const std::string& root,
                const std::string& batch_id) {
  // Joined as text: a folder may begin with "/" and must stay under the root.
  std::string folder = root + "/" + entry.path;
  std::string file = folder + "/" + entry.filename;
  decide_neighbours(job, file);
  const OnDisk on_disk = look_at(file, entry.size);
  bool unproven = false;
  if (on_disk != OnDisk::nothing) {
    // A file another entry downloaded, left under a name a catalog change
    // gave to this one, is not this entry's even when the sizes agree.
    const std::optional<std::string> by = job.recorded_entry(file);
    const bool anothers = by && !by->empty() && *by != entry.id;
    // Without a size to compare and without a download of this entry known
    // to have put it there (the state was cleared, another home sharing the
    // folder wrote it), a file may be another entry's: the server is asked.
    unproven = on_disk == OnDisk::the_file && entry.size == 0 && !by;
    const bool its_own = (on_disk == OnDisk::the_file && !unproven) ||
                         (on_disk == OnDisk::maybe_the_file && by && *by == entry.id);
    if (anothers) {
      job.reassigned.emplace(file, file_size(file).value_or(0));
    } else if (its_own) {
      if (job.earlier.contains(file)) job.decided.emplace(file, entry.id);
      if (job.present.insert(file, entry.id)) {
        job.present_bytes += entry.size != 0 ? entry.size : file_size(file).value_or(0);
      }
      return;
    }
  }
  if (job.earlier.contains(file)) job.decided.emplace(std::move(file), std::string());
  job.total_bytes += entry.size;
  DownloadItem item = new_item(std::move(entry), batch_id, std::move(folder));
  item.confirm_present = unproven;
  job.queue.push_back(std::move(item));
}

// The final paths the items of earlier jobs were to fill; empty, and no cost,
// for a first job.
std::unordered_set<std::string> earlier_paths(const DownloadManagerState& area) {
  std::unordered_set<std::string> paths;
  for (const DownloadItem& item : area.queue) paths.insert(final_path_of(item));
  for (const DownloadItem& item : area.failed) paths.insert(final_path_of(item));
  return paths;
}

// Items an earlier job left, queued or failed, at a final path this job
// decides anew give way: the newest catalog says which file a path holds, so
// a stale item never writes another entry's file over it, and no file is
// fetched twice. An item of the entry whose file is already there stays: it
// finishes its part file, if it has one, with the same bytes.
void drop_superseded(DownloadManagerState& area, const PreparedJob& job) {
  if (job.decided.empty()) return;
  std::uint64_t dropped_bytes = 0;
  auto superseded = [&](const DownloadItem& item) {
    auto found = job.decided.find(final_path_of(item));
    if (found == job.decided.end()) return false;
    if (!found->second.empty() && item.catalog_id == found->second) return false;
    dropped_bytes += item.size;
    return true;
  };
  area.queue.erase_if(superseded);
  std::erase_if(area.failed, superseded);
  area.total_bytes -= std::min(area.total_bytes, dropped_bytes);
}

void forget_reassigned(DownloadManagerState& area,
                       const std::unordered_map<std::string, std::uint64_t>& reassigned) {
  if (reassigned.empty()) return;
  std::uint64_t bytes = 0;
  area.completed_paths.erase_if([&](const std::string& path) {
    auto found = reassigned.find(path);
    if (found == reassigned.end()) return false;
    bytes += found->second;
    return true;
  });
  area.completed_bytes -= std::min(area.completed_bytes, bytes);
}

// One locked section: the flags, studio, root, new items, completed paths and
// total change together, so no transfer or status sees half a job.
JobCounts queue_job(DownloadManagerState& area, std::uint64_t studio_id, const std::string& root,
                    PreparedJob&& job) {
  area.paused = false;
  area.cancelled = false;
  area.studio_id = studio_id;
  area.download_path = root;
  area.needs_snapshot = true;
  // The catalog just came: the service answers.
  service_answered(area);
  const JobCounts counts{job.queue.size(), job.present.size(), area.generation};
  const std::uint64_t present_files = job.present.size();
  drop_superseded(area, job);
  forget_reassigned(area, job.reassigned);
  for (auto it = job.present.begin(); it != job.present.end(); ++it) {
    area.completed_paths.insert(*it, it.note());
  }
  area.total_bytes += job.total_bytes;
  if (area.queue.empty()) {
    area.queue = std::move(job.queue);
  } else {
    for (const DownloadItem& item : job.queue) area.queue.push_back(item);
  }
  begin_job_tally(area, present_files, job.present_bytes);
  return counts;
}

}  // namespace

Result<JsonText> start_download(const CoreContext& ctx, std::uint64_t studio_id,
                                const std::string& download_path, const DownloadOptions& options,
                                const JobQueued& queued) {
  std::optional<std::string> session = get_session_id(*ctx.state);
  if (!session) return fail("Not authenticated");
  const std::string batch_id = std::to_string(ctx.clock->wall_ms());
  Result<std::string> root_text = expand_tilde(download_path, ctx.paths->home);
  if (!root_text) return fail(root_text.error());
  const std::string& root = *root_text;
  // The way to the download folder, and the folder itself, are the user's: a
  // file there is refused before the service is asked or anything queued.
  if (std::optional<std::string> file = file_on_the_way(root)) return fail(not_a_folder(*file));
  PreparedJob job;
  job.earlier = ctx.state->download_area.with(
      [](const DownloadManagerState& area) { return earlier_paths(area); });
  job.recorded_entry = [&ctx](const std::string& file) {
    return ctx.state->download_area.with(
        [&](const DownloadManagerState& area) { return area.completed_paths.note_of(file); });
  };
  {
    // The catalog is dropped as soon as the queue is built: a large studio's
    // records are not held beside it for the length of the job.
    Result<CatalogResponse> catalog = fetch_download_catalog(*ctx.settings, *session, studio_id);
    if (!catalog) return fail(catalog.error());
    list_media_items(*catalog, options, *ctx.settings,
                     [&](MediaItem&& entry) { add_to_job(job, std::move(entry), root, batch_id); });
  }
  const JobCounts counts = ctx.state->download_area.with(
      [&](DownloadManagerState& area) { return queue_job(area, studio_id, root, std::move(job)); });
  // The catalog's records and the list were many small blocks, now freed
  // between blocks still in use: their pages go back to the system instead
  // of staying with the process for the length of the job.
  ::malloc_trim(0);
  // The job is on disk before its answer and before the transfers started
  // here: a crash right after the answer loses neither the queue nor the
  // item of a part file. It is the snapshot the job's first finished file
  // would otherwise write.
  save_before_answer(ctx, counts.generation);
  if (queued) queued(counts.generation, batch_id);
  spawn_nas_keepalive(ctx);
  spawn_queue_processor(ctx);

  nlohmann::ordered_json answer;
  answer["batchId"] = batch_id;
  answer["count"] = counts.count;
  answer["skipped"] = counts.skipped;
  return JsonText::of(answer);
}

}  // namespace orv
