/*
 * Compares the studio's catalog with the download folder. run_verification reads session, studio
 * and folder, fetches the catalog, and looks up each listed file on disk; files found in the
 * backup that have a kept validator go through HeadChecks, the others straight to the Collector.
 * Afterwards the studio folder is walked for files that `named` does not hold. All entries meet in
 * the Collector, which updates the report, calls the sink and emits progress under one mutex.
 */
#include "backup/verify.h"

#include <sys/stat.h>

#include <mutex>
#include <optional>

#include "auth/auth_view.h"
#include "backup/head_checks.h"
#include "backup/leftover_walk.h"
#include "catalog/backup_folders.h"
#include "catalog/media_list.h"
#include "context/event_names.h"
#include "download/download_location.h"
#include "service/catalog_fetch.h"

namespace orv {
namespace {

constexpr std::uint64_t kProgressSpacingMs = 250;

// A copy of the download area's settings, so the whole run works with one set even if the area
// changes meanwhile.
struct Target {
  std::optional<std::uint64_t> studio_id;
  std::optional<std::string> folder;
  std::size_t lanes = 1;
};

// Looks for the finished file and its .part sibling independently, so both can be set; a size is
// filled in only for a regular file. stat follows links, so a link to a regular file counts as
// one.
DiskLook look_at(const std::string& file) {
  DiskLook look;
  struct stat info {};
  if (::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    look.file = true;
    look.size = static_cast<std::uint64_t>(info.st_size);
  }
  const std::string part = file + ".part";
  if (::stat(part.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    look.part = true;
    look.part_size = static_cast<std::uint64_t>(info.st_size);
  }
  return look;
}

// Seconds since the Unix epoch; nothing when stat fails, for instance when the file has gone since
// it was found.
std::optional<std::int64_t> modified_at(const std::string& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::int64_t>(info.st_mtime);
}

// Gathers the entries from the listing and the lanes, and tells the page how
// far it got.
class Collector {
 public:
  Collector(const CoreContext& ctx, VerifyReport& report, const EntrySink& sink)
      : ctx_(ctx), report_(report), sink_(sink) {}

  void listed() {
    std::lock_guard lock(mutex_);
    ++listed_;
  }

  // The sink and the event run with the mutex held, which keeps sink calls one at a time; a sink
  // that called back into this Collector would deadlock.
  void add(const CheckedEntry& entry) {
    std::lock_guard lock(mutex_);
    report_.add(entry);
    if (sink_) sink_(entry);
    ++checked_;
    const std::uint64_t now = ctx_.clock->monotonic_ms();
    // The first entry is announced at once. After an event at 1000 ms, an entry at 1249 stays
    // silent and one at 1250 is announced; the counters go up either way.
    if (last_ && now - *last_ < kProgressSpacingMs) return;
    last_ = now;
    emit(false);
  }

  void done() {
    std::lock_guard lock(mutex_);
    emit(true);
  }

 private:
  void emit(bool done) {
    nlohmann::ordered_json payload;
    payload["checked"] = checked_;
    payload["listed"] = listed_;
    payload["done"] = done;
    ctx_.shell->emit(event::kVerifyProgress, JsonText::of(payload));
  }

  const CoreContext& ctx_;
  VerifyReport& report_;
  // Held by reference, like the report, so both must outlive the Collector.
  const EntrySink& sink_;
  std::mutex mutex_;
  std::uint64_t listed_ = 0;
  std::uint64_t checked_ = 0;
  std::optional<std::uint64_t> last_;
};

// The validator a file was downloaded with, when this entry's download put
// it there: another entry's file under this name says nothing of this one.
std::string kept_validator(const CoreContext& ctx, const std::string& file,
                           const std::string& entry_id) {
  return ctx.state->download_area.with([&](const DownloadManagerState& area) {
    const std::optional<std::string> by = area.completed_paths.note_of(file);
    // A missing note gives no validator. An empty note names no entry and so does not contradict
    // this one; a note with another id does.
    if (!by || (!by->empty() && *by != entry_id)) return std::string();
    return area.completed_paths.validator_of(file).value_or(std::string());
  });
}

bool takes_every_type(const DownloadOptions& options) {
  return options.videos() && options.audios() && options.pdfs() && options.artwork();
}

}  // namespace

Result<VerifyOutcome> run_verification(const CoreContext& ctx, const DownloadOptions& options,
                                       const EntrySink& sink, const FolderSink& folder) {
  std::optional<std::string> session = get_session_id(*ctx.state);
  if (!session) return fail("Not authenticated");
  const Target target = ctx.state->download_area.with([](const DownloadManagerState& area) {
    return Target{area.studio_id, area.download_path, area.max_concurrent};
  });
  if (!target.studio_id) return fail("No studio selected");
  if (!target.folder || target.folder->empty()) return fail("No download folder");
  Result<std::string> root = expand_tilde(*target.folder, ctx.paths->home);
  if (!root) return fail(root.error());

  VerifyOutcome outcome;
  outcome.studio_id = *target.studio_id;
  outcome.root = *root;
  outcome.started_ms = ctx.clock->wall_ms();
  Collector collector(ctx, outcome.report, sink);
  PathSet named;  // relative paths of the catalog's entries
  {
    Result<CatalogResponse> catalog =
        fetch_download_catalog(*ctx.settings, *session, outcome.studio_id);
    if (!catalog) return fail(catalog.error());
    outcome.studio_folder = studio_folder_path(outcome.root, *catalog);
    // Must come before any entry can reach the sink: verify_backup's sink uses the receipt writer
    // that this call creates.
    if (folder) folder(outcome.studio_folder);
    HeadChecks checks(*ctx.settings, *session, outcome.studio_id, target.lanes,
                      [&](CheckedEntry&& entry) { collector.add(entry); });
    list_media_items(*catalog, options, *ctx.settings, [&](MediaItem&& media) {
      std::string relative = media.path + "/" + media.filename;
      if (!named.insert(relative)) return;  // one file, listed twice
      collector.listed();
      const std::string file = outcome.root + "/" + relative;
      const DiskLook look = look_at(file);
      CheckedEntry entry;
      entry.path = std::move(relative);
      entry.size = media.size;
      entry.state = compare_with_disk(media.size, look);
      // A finished file takes precedence over its .part, and only it gives a modification time.
      if (look.file) {
        entry.local_size = look.size;
        entry.modified_s = modified_at(file);
      } else if (look.part) {
        entry.local_size = look.part_size;
      }
      // Only an entry found in the backup can need a request; without a kept validator it is final
      // as it stands.
      std::string kept = entry.state == EntryState::in_backup ? kept_validator(ctx, file, media.id)
                                                              : std::string();
      if (kept.empty()) return collector.add(entry);
      checks.add(
          HeadCheck{std::move(entry), std::move(media.url), std::move(media.key), std::move(kept)});
    });
    // Has to precede done(): an entry from a lane after that would follow the closing event.
    checks.finish();
    // Files the filter leaves out are still the service's: the walk must not
    // take them for files it no longer has.
    if (!takes_every_type(options)) {
      list_media_items(*catalog, DownloadOptions{}, *ctx.settings,
                       [&](MediaItem&& media) { named.insert(media.path + "/" + media.filename); });
    }
  }
  walk_leftovers(outcome.root, outcome.studio_folder, named,
                 [&](const std::string& relative, std::uint64_t size) {
                   // The state stays unset, which is how VerifyReport::add tells a leftover from a
                   // catalog entry.
                   CheckedEntry entry;
                   entry.path = relative;
                   entry.local_size = size;
                   entry.modified_s = modified_at(outcome.root + "/" + relative);
                   collector.add(entry);
                 });
  collector.done();
  outcome.ended_ms = ctx.clock->wall_ms();
  return outcome;
}

}  // namespace orv
