// A job of stored files reached by storage key, left in the state file of the
// synthetic studio under $HOME, for bench/link.sh: orvelle-core-host takes it
// up on switch_studio and runs it on resume_all, each file a download-URL
// request to the API host and then the storage GET. The stand-in's synthetic
// studio lists no stored files in its catalog, so start_download cannot make
// this job; the file is written by the product's own save_state.
//
// For the peers it also asks the service for each key's download URL, as the
// transfer will (the stand-in answers a key with the same URL every time), and
// writes them as orv-bench-urls does: the URL, a tab, the path under the
// download folder. Run it beside the server: the URLs are not what is timed.
//
//   orv-bench-keyed-job SETTINGS DOWNLOAD_DIR N URLS_OUT
//                       keys "synthetic/0" to "synthetic/<N - 1>"
#include <cstdio>
#include <fstream>
#include <string>

#include "download/state_file.h"
#include "engine_harness.h"
#include "model/app_state.h"
#include "runtime/log.h"
#include "service/url_request.h"

namespace orv::bench {
namespace {

constexpr std::uint64_t kSyntheticStudio = 1999;

// The folder a keyed file of the job lands in, under the download folder.
constexpr const char* kKeyedFolder = "keyed";

std::string key_of(std::uint64_t i) {
  return "synthetic/" + std::to_string(i);
}

std::string name_of(std::uint64_t i) {
  return std::to_string(i) + ".bin";
}

bool write_keyed_job(const std::string& download_dir, std::uint64_t count) {
  auto state = make_app_state();
  state->download_area.with([&](DownloadManagerState& area) {
    area.studio_id = kSyntheticStudio;
    area.download_path = download_dir;
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::string key = key_of(i);
      area.queue.push_back(
          make_item(key, download_dir + "/" + kKeyedFolder, name_of(i), 0, "", key));
    }
  });
  const CorePaths paths = resolve_core_paths();
  save_state(*state, paths, *silent_log());
  const std::string file = state_file_path(paths, kSyntheticStudio);
  if (std::FILE* written = std::fopen(file.c_str(), "r")) {
    std::fclose(written);
    std::printf("keyed job: files=%llu state=%s\n", static_cast<unsigned long long>(count),
                file.c_str());
    return true;
  }
  std::fprintf(stderr, "orv-bench-keyed-job: no state file at %s\n", file.c_str());
  return false;
}

bool write_keyed_urls(const std::string& settings_file, std::uint64_t count,
                      const std::string& out_path) {
  Engine engine(settings_file);
  std::ofstream out(out_path);
  for (std::uint64_t i = 0; i < count; ++i) {
    auto url =
        request_download_url(engine.settings(), engine.session(), kSyntheticStudio, key_of(i));
    if (!url) {
      std::fprintf(stderr, "orv-bench-keyed-job: %s: %s\n", key_of(i).c_str(), url.error().c_str());
      return false;
    }
    out << *url << '\t' << kKeyedFolder << '/' << name_of(i) << '\n';
  }
  return static_cast<bool>(out.flush());
}

}  // namespace
}  // namespace orv::bench

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: orv-bench-keyed-job SETTINGS DOWNLOAD_DIR N URLS_OUT\n");
    return 2;
  }
  const std::uint64_t count = std::stoull(argv[3]);
  const bool ok = orv::bench::write_keyed_urls(argv[1], count, argv[4]) &&
                  orv::bench::write_keyed_job(argv[2], count);
  return ok ? 0 : 1;
}
