// The files a download job of the synthetic studio fetches, for the peers of
// bench/link.sh: signs in, fetches the catalog and builds the download list
// exactly as start_download does with the same options, then writes one line
// per file: its URL, a tab, and its path under the download folder.
//
//   orv-bench-urls SETTINGS STUDIO_ID OPTIONS_JSON OUT
#include <cstdio>
#include <fstream>
#include <string>

#include "catalog/media_list.h"
#include "engine_harness.h"
#include "json/json_reader.h"
#include "service/catalog_fetch.h"

namespace orv::bench {
namespace {

int fail_with(const std::string& message) {
  std::fprintf(stderr, "orv-bench-urls: %s\n", message.c_str());
  return 1;
}

// The list's entries that are fetched by URL, as "URL\tFOLDER/NAME" lines.
int write_url_list(const std::string& settings_file, std::uint64_t studio,
                   const std::string& options_text, const std::string& out_path) {
  DownloadOptions options;
  if (Status read = parse_json_into(options_text, options); !read) {
    return fail_with("options: " + read.error());
  }
  Engine engine(settings_file);
  auto catalog = fetch_download_catalog(engine.settings(), engine.session(), studio);
  if (!catalog) return fail_with("catalog: " + catalog.error());
  std::ofstream out(out_path);
  std::size_t written = 0;
  for (const MediaItem& item :
       build_media_list_from_catalog(*catalog, options, engine.settings())) {
    if (!item.url) continue;  // keyed entries get their URL at transfer time
    out << *item.url << '\t' << item.path << '/' << item.filename << '\n';
    ++written;
  }
  if (!out.flush()) return fail_with("cannot write " + out_path);
  std::printf("urls: files=%zu\n", written);
  return 0;
}

}  // namespace
}  // namespace orv::bench

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: orv-bench-urls SETTINGS STUDIO_ID OPTIONS_JSON OUT\n");
    return 2;
  }
  return orv::bench::write_url_list(argv[1], std::stoull(argv[2]), argv[3], argv[4]);
}
