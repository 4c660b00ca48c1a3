#include "support/state_snapshot.h"

#include "download/state_text.h"

namespace orv::test {

DownloadState snapshot_download_state(const DownloadManagerState& area) {
  DownloadState out = download_state_head(area, 0);
  // A reader ignores "active": the items in transfer lead the queue instead.
  out.queue.assign(area.in_transfer.begin(), area.in_transfer.end());
  for (const DownloadItem& item : area.queue) out.queue.push_back(item);
  out.active = area.active;
  out.failed = area.failed;
  for (auto it = area.completed_paths.begin(); it != area.completed_paths.end(); ++it) {
    out.completed_paths.push_back(*it);
    out.completed_by.push_back(it.note());
    out.completed_validators.push_back(it.validator());
  }
  return out;
}

}  // namespace orv::test
