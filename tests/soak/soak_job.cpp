#include "soak/soak_job.h"

#include <algorithm>
#include <cstdlib>

#include "catalog/media_list.h"
#include "service/catalog_fetch.h"
#include "service/url_request.h"
#include "support/env_number.h"
#include "support/random_faults.h"
#include "support/standin_fixture.h"

namespace orv::test {
namespace {

// "https://host:port/path?query" as host and path.
void split_url(const std::string& url, SoakFile& file) {
  // The URL needs a scheme and a path: with no slash after the host, path_start is npos and the
  // later substr throws.
  const std::size_t host_start = url.find("://") + 3;
  const std::size_t path_start = url.find('/', host_start);
  file.host = url.substr(host_start, path_start - host_start);
  file.host.resize(std::min(file.host.find(':'), file.host.size()));
  file.path = url.substr(path_start);
  file.path.resize(std::min(file.path.find('?'), file.path.size()));
}

}  // namespace

SoakConfig soak_config() {
  SoakConfig config;
  config.files = env_number("ORV_SOAK_FILES", config.files);
  config.kills = static_cast<int>(env_number("ORV_SOAK_KILLS", config.kills));
  config.seed = env_number("ORV_SOAK_SEED", config.seed);
  config.max_bytes = env_number("ORV_SOAK_MAX_BYTES", config.max_bytes);
  config.limit_mbps = env_number("ORV_SOAK_MBPS", config.limit_mbps);
  config.lanes = env_number("ORV_SOAK_LANES", config.lanes);
  config.faults = env_number("ORV_SOAK_FAULTS", 1) != 0;
  return config;
}

// Postings are rounded up so the job never has fewer files than asked: 40 files give 8 postings,
// 41 give 9.
standin::Options soak_standin_options(const SoakConfig& config) {
  standin::Options options = standin_options();
  // Five files per posting: two videos, an audio, a PDF and an artwork.
  options.synthetic_postings = (config.files + 4) / 5;
  options.synthetic_max_bytes = config.max_bytes;
  options.synthetic_keyed_files = config.files;
  return options;
}

std::optional<std::vector<SoakFile>> soak_files(const ServiceSettings& settings,
                                                const std::string& session, std::uint64_t studio,
                                                const std::string& root) {
  Result<CatalogResponse> catalog = fetch_download_catalog(settings, session, studio);
  if (!catalog) return std::nullopt;
  std::vector<SoakFile> files;
  for (const MediaItem& media :
       build_media_list_from_catalog(*catalog, DownloadOptions{}, settings)) {
    SoakFile file;
    file.final_path = root + "/" + media.path + "/" + media.filename;
    file.keyed = media.key.has_value();
    std::string url = media.url.value_or("");
    if (media.key) {
      Result<std::string> asked = request_download_url(settings, session, studio, *media.key);
      // One failed request voids the whole list, because a shorter one would no longer match the
      // job's file count.
      if (!asked) return std::nullopt;
      url = *asked;
    }
    split_url(url, file);
    files.push_back(std::move(file));
  }
  return files;
}

int script_faults(standin::Server& server, const std::vector<SoakFile>& files,
                  std::mt19937_64& random) {
  std::vector<ServedFile> served;
  for (const SoakFile& file : files) served.push_back(ServedFile{file.host, file.path});
  // Filled through the pointer by the overload that takes ServedFile; its return value is dropped.
  int scripted = 0;
  (void)test::script_faults(server, served, random, FaultMix::transport, &scripted);
  return scripted;
}

}  // namespace orv::test
