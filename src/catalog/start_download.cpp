/*
 * Turns a studio's catalog into queued downloads. start_download fetches the catalog with the
 * stored session id and reduces it to a media list using the caller's options. Under the lock of
 * the downloads area, queue_job records files already on disk as completed and queues the others.
 * The keepalive and the queue processor start after that, and the answer gives the batch id and
 * both counts.
 */
#include "catalog/start_download.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "auth/auth_view.h"
#include "catalog/catalog_fetch.h"
#include "catalog/media_list.h"
#include "download/keepalive.h"
#include "download/progress.h"
#include "download/queue_processor.h"
#include "state/home_dir.h"

namespace orv {
namespace {

struct JobCounts {
  std::uint64_t count = 0;
  std::uint64_t skipped = 0;
};

// Anything at the path, even a folder, counts as downloaded; any failure of
// the query counts as missing.
bool something_at(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

DownloadItem new_item(const MediaItem& media, const std::string& batch_id,
                      const std::string& folder) {
  DownloadItem item;
  // The batch id in front keeps items apart when two batches queue the same media: media 42 in
  // batch 1000 becomes "1000-42".
  item.id = batch_id + "-" + media.id;
  item.catalog_id = media.id;
  item.batch_id = batch_id;
  item.key = media.key;
  item.url = media.url;
  item.filename = media.filename;
  item.path = folder;
  item.size = media.size;
  return item;
}

// One locked section: the flags, studio, root, new items, completed paths and
// total change together, so no transfer or status sees half a job.
JobCounts queue_job(DownloadManagerState& area, std::uint64_t studio_id, const std::string& root,
                    const std::vector<MediaItem>& media, const std::string& batch_id) {
  // A pause or cancel set earlier ends here; the new items go behind whatever the queue still
  // holds.
  area.paused = false;
  area.cancelled = false;
  area.studio_id = studio_id;
  area.download_path = root;
  JobCounts counts;
  for (const MediaItem& entry : media) {
    // Joined as text: a folder may begin with "/" and must stay under the root.
    const std::string folder = root + "/" + entry.path;
    const std::string file = folder + "/" + entry.filename;
    if (something_at(file)) {
      area.completed_paths.insert(file);
      ++counts.skipped;
      continue;
    }
    area.queue.push_back(new_item(entry, batch_id, folder));
    // Skipped files add nothing, so the total grows only by what was queued.
    area.total_bytes += entry.size;
    ++counts.count;
  }
  return counts;
}

}  // namespace

// "~/Music" becomes "Music" under the home folder and "~" the home folder itself; other text, such
// as "~x/Music" or "/data", comes back unchanged.
std::string download_root(const std::string& typed) {
  const bool home_rest = typed.size() >= 2 && typed.compare(0, 2, "~/") == 0;
  if (!home_rest && typed != "~") return typed;
  std::optional<std::filesystem::path> home = home_dir();
  const std::string rest = home_rest ? typed.substr(2) : "";
  if (!home) return rest;
  return path_to_text(home_rest ? *home / rest : *home);
}

Result<JsonText> start_download(const CoreContext& ctx, std::uint64_t studio_id,
                                const std::string& download_path, const DownloadOptions& options) {
  // Every failure returns before the locked section, so a start that fails here leaves the queue
  // and its flags as they were.
  std::optional<std::string> session = get_session_id(*ctx.state);
  if (!session) return fail("Not authenticated");
  Result<CatalogResponse> catalog = fetch_download_catalog(*ctx.settings, *session, studio_id);
  if (!catalog) return fail(catalog.error());
  const std::vector<MediaItem> media =
      build_media_list_from_catalog(*catalog, options, *ctx.settings);
  const std::string batch_id = std::to_string(now_ms());
  const std::string root = download_root(download_path);

  const JobCounts counts = ctx.state->downloads.with([&](DownloadManagerState& area) {
    return queue_job(area, studio_id, root, media, batch_id);
  });
  spawn_nas_keepalive(ctx);
  spawn_queue_processor(ctx);

  nlohmann::ordered_json answer;
  answer["batchId"] = batch_id;
  answer["count"] = counts.count;
  answer["skipped"] = counts.skipped;
  return JsonText::of(answer);
}

}  // namespace orv
