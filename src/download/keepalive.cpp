#include "download/keepalive.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "download/download_location.h"
#include "download/state_file.h"

namespace orv {
namespace {

struct Remaining {
  bool work = false;
  std::optional<std::string> download_path;
};

// Opening a listing reads the folder itself on its storage; the entries are
// not needed.
void touch_folder(const std::string& folder) {
  std::error_code ignored;
  std::filesystem::directory_iterator listing(folder, ignored);
}

// One period's work; false when no work remains and the task ends.
bool keep_alive_once(const CoreContext& ctx) {
  Remaining now = ctx.state->download_area.with([](const DownloadManagerState& area) {
    return Remaining{!area.active.empty() || !area.queue.empty(), area.download_path};
  });
  if (!now.work) return false;
  (void)save_progress(*ctx.state, *ctx.paths, *ctx.log, std::nullopt,
                      ctx.settings->state_journal_threshold_bytes);
  if (now.download_path) {
    if (auto folder = expand_tilde(*now.download_path, ctx.paths->home)) touch_folder(*folder);
  }
  return true;
}

void arm(const CoreContext& ctx) {
  ctx.runtime->spawn_after(std::chrono::milliseconds(ctx.settings->keepalive_period_ms), [ctx] {
    // The save and the listing are file work: off the command pool.
    ctx.runtime->spawn_blocking([ctx] {
      if (keep_alive_once(ctx)) arm(ctx);
    });
  });
}

}  // namespace

void spawn_nas_keepalive(const CoreContext& ctx) {
  arm(ctx);
}

}  // namespace orv
