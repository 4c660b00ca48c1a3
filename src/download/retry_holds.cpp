#include "download/retry_holds.h"

#include <algorithm>

#include "download/download_area.h"

namespace orv {
namespace {

// Whether `item` (by id and final path) is the one `hold` keeps back.
bool holds(const RetryHold& hold, const DownloadItem& item) {
  return hold.id == item.id && hold.final_path == final_path_of(item);
}

}  // namespace

bool is_held(const DownloadManagerState& area, const DownloadItem& item,
             std::chrono::steady_clock::time_point now) {
  return std::ranges::any_of(area.retry_holds, [&](const RetryHold& hold) {
    return hold.generation == area.generation && now < hold.not_before && holds(hold, item);
  });
}

void release_holds_of(DownloadManagerState& area, const DownloadItem& item) {
  std::erase_if(area.retry_holds, [&](const RetryHold& hold) { return holds(hold, item); });
}

void hold_for_retry(DownloadManagerState& area, const DownloadItem& item,
                    std::chrono::steady_clock::time_point not_before) {
  // Holds that have run out, belong to an earlier area or to this item's
  // earlier attempt go, so the list only ever has the items now waiting.
  const auto now = std::chrono::steady_clock::now();
  std::erase_if(area.retry_holds, [&](const RetryHold& hold) {
    return hold.generation != area.generation || hold.not_before <= now || holds(hold, item);
  });
  area.retry_holds.push_back(RetryHold{item.id, final_path_of(item), area.generation, not_before});
}

}  // namespace orv
