// A job of stored files reached by storage key, left in the state file of the
// synthetic studio under $HOME, for bench/link.sh: orvelle-core-host takes it
// up on switch_studio and runs it on resume_all, each file a download-URL
// request to the API host and then the storage GET. The stand-in's synthetic
// studio lists no stored files in its catalog, so start_download cannot make
// this job; the file is written by the product's own save_state.
//
//   orv-bench-keyed-job DOWNLOAD_DIR N    keys "synthetic/0" to "synthetic/<N - 1>"
#include <cstdio>
#include <string>

#include "download/state_file.h"
#include "engine_harness.h"
#include "model/app_state.h"
#include "runtime/log.h"

namespace orv::bench {
namespace {

constexpr std::uint64_t kSyntheticStudio = 1999;

// The folder a keyed file of the job lands in, under the download folder.
constexpr const char* kKeyedFolder = "keyed";

int write_keyed_job(const std::string& download_dir, std::uint64_t count) {
  auto state = make_app_state();
  state->download_area.with([&](DownloadManagerState& area) {
    area.studio_id = kSyntheticStudio;
    area.download_path = download_dir;
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::string key = "synthetic/" + std::to_string(i);
      area.queue.push_back(make_item(key, download_dir + "/" + kKeyedFolder,
                                     std::to_string(i) + ".bin", 0, "", key));
    }
  });
  const CorePaths paths = resolve_core_paths();
  save_state(*state, paths, *silent_log());
  const std::string file = state_file_path(paths, kSyntheticStudio);
  if (std::FILE* written = std::fopen(file.c_str(), "r")) {
    std::fclose(written);
    std::printf("keyed job: files=%llu state=%s\n", static_cast<unsigned long long>(count),
                file.c_str());
    return 0;
  }
  std::fprintf(stderr, "orv-bench-keyed-job: no state file at %s\n", file.c_str());
  return 1;
}

}  // namespace
}  // namespace orv::bench

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: orv-bench-keyed-job DOWNLOAD_DIR N\n");
    return 2;
  }
  return orv::bench::write_keyed_job(argv[1], std::stoull(argv[2]));
}
