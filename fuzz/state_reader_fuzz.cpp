// The state file reader on arbitrary bytes: it either fails with a message or
// gives a DownloadState that survives a save and a load unchanged, and whose
// items the loader's upgrade handles.
#include "download/state_file.h"
#include "fuzz_check.h"
#include "json/json_reader.h"
#include "model/download_state.h"
#include "round_trip.h"

namespace {

// Upgrading is done once per load, and a file saved after a load is upgraded
// again at the next one: a second pass must change nothing.
void check_upgrade(const orv::DownloadItem& item) {
  const orv::DownloadItem upgraded = orv::migrate_pre_key_item(item);
  ORV_FUZZ_CHECK(upgraded.catalog_id == item.catalog_id);
  ORV_FUZZ_CHECK(upgraded.key.has_value() || !item.key.has_value());
  ORV_FUZZ_CHECK(orv::migrate_pre_key_item(upgraded) == upgraded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orv::Result<orv::DownloadState> state =
      orv::parse_json<orv::DownloadState>(orv::fuzz::as_text(data, size));
  if (!state) {
    ORV_FUZZ_CHECK(!state.error().empty());
    return 0;
  }
  orv::fuzz::check_round_trip(*state);
  for (const orv::DownloadItem& item : state->queue) check_upgrade(item);
  for (const orv::DownloadItem& item : state->failed) check_upgrade(item);
  return 0;
}
