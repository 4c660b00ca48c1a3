#include "model/download_state.h"

#include "json/json_fields.h"
#include "model/item_queue_json.h"

namespace orv {

void describe_json(JsonFields<DownloadState>& f) {
  f.defaulted("queue", &DownloadState::queue);
  f.defaulted("active", &DownloadState::active);
  f.defaulted("completed", &DownloadState::completed);
  f.defaulted("failed", &DownloadState::failed);
  f.defaulted("bytes_downloaded", &DownloadState::bytes_downloaded);
  f.defaulted("completed_bytes", &DownloadState::completed_bytes);
  f.defaulted("total_bytes", &DownloadState::total_bytes);
  f.defaulted("timestamp", &DownloadState::timestamp);
  f.defaulted("completed_paths", &DownloadState::completed_paths);
  f.defaulted("completed_by", &DownloadState::completed_by);
  f.defaulted("completed_validators", &DownloadState::completed_validators);
  f.optional("studio_id", &DownloadState::studio_id);
  f.optional("download_path", &DownloadState::download_path);
  f.defaulted("paused", &DownloadState::paused);
  f.defaulted("job_files", &DownloadState::job_files);
  f.defaulted("job_bytes", &DownloadState::job_bytes);
  f.defaulted("job_on_disk_files", &DownloadState::job_on_disk_files);
  f.defaulted("job_on_disk_bytes", &DownloadState::job_on_disk_bytes);
  f.defaulted("job_done_bytes", &DownloadState::job_done_bytes);
  f.defaulted("job_dropped_files", &DownloadState::job_dropped_files);
  f.defaulted("job_dropped_bytes", &DownloadState::job_dropped_bytes);
}

nlohmann::ordered_json to_json(const DownloadState& state) {
  return write_record(state);
}

}  // namespace orv
