// The state journal's replay on arbitrary lines after a valid header: it
// never fails, and replaying the same journal a second time changes nothing
// more (a crash between a snapshot and the journal's removal must not count
// a file twice).
#include <algorithm>
#include <string>
#include <vector>

#include "download/state_journal.h"
#include "fuzz_check.h"

namespace {

constexpr std::uint64_t kStamp = 1700000000123;

orv::DownloadManagerState small_area() {
  orv::DownloadManagerState area;
  for (const char* id : {"1-a", "1-b", "1-c"}) {
    orv::DownloadItem item;
    item.id = id;
    item.batch_id = "1";
    item.filename = std::string(id) + ".mp4";
    item.path = "/d";
    area.queue.push_back(item);
  }
  area.completed_paths.insert("/d/0.mp4");
  area.completed_bytes = 10;
  area.bytes_downloaded = 20;
  return area;
}

struct Kept {
  std::vector<std::string> queue;
  std::vector<std::string> failed;
  std::vector<std::string> completed;
  std::uint64_t completed_bytes = 0;
  std::uint64_t bytes_downloaded = 0;
  bool operator==(const Kept&) const = default;
};

Kept kept_of(const orv::DownloadManagerState& area) {
  Kept kept;
  for (const auto& item : area.queue) kept.queue.push_back(item.id);
  for (const auto& item : area.failed) kept.failed.push_back(item.id);
  kept.completed.assign(area.completed_paths.begin(), area.completed_paths.end());
  std::sort(kept.completed.begin(), kept.completed.end());
  kept.completed_bytes = area.completed_bytes;
  kept.bytes_downloaded = area.bytes_downloaded;
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string journal =
      orv::journal_header(kStamp) + std::string(orv::fuzz::as_text(data, size));
  orv::DownloadManagerState area = small_area();
  const orv::ReplayOutcome first = orv::replay_journal(journal, kStamp, area);
  ORV_FUZZ_CHECK(first.applies);
  const Kept once = kept_of(area);
  ORV_FUZZ_CHECK(once.bytes_downloaded >= 20 && once.completed_bytes >= 10);
  ORV_FUZZ_CHECK(once.queue.size() <= 3);
  orv::replay_journal(journal, kStamp, area);
  ORV_FUZZ_CHECK(kept_of(area) == once);
  return 0;
}
