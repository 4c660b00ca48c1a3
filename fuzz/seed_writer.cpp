// Writes the stand-in's sample catalogs into a folder, as seeds for the
// catalog targets:  orv_fuzz_seed_writer fuzz/corpus/catalog_reader
// Strings longer than 300 bytes (the hostile studio's 10,000-character
// names) are cut so each seed stays small; the fuzzer grows them again.
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "standin/catalog_json.h"
#include "standin/model.h"

namespace {

using orv::standin::Studio;

// The limit counts bytes, not characters: a string of exactly 300 bytes is kept whole, and one of
// 10,000 keeps its first 300.
constexpr std::size_t kLongestString = 300;

void shorten(std::string& text) {
  if (text.size() > kLongestString) text.resize(kLongestString);
}

// An absent string stays absent instead of becoming an empty one, so the seed still shows the
// difference.
void shorten(std::optional<std::string>& text) {
  if (text) shorten(*text);
}

// Works on its own copy, since the parameter is taken by value; the caller's studio keeps its long
// strings.
Studio shortened(Studio studio) {
  for (auto& playlist : studio.playlists) shorten(playlist.title);
  for (auto& [id, posting] : studio.postings) {
    shorten(posting.title);
    shorten(posting.artwork_path);
    for (auto& video : posting.videos) shorten(video.quality);
  }
  // A studio without a file list keeps none; only the entries of an existing list are cut.
  if (studio.files) {
    for (auto& file : *studio.files) {
      shorten(file.key);
      shorten(file.friendly_path);
      shorten(file.relative_path);
    }
  }
  return studio;
}

// A studio that carries a ready-made catalog text is written byte for byte, without shortening;
// only the others are cut and then serialized.
std::string catalog_of(const Studio& studio) {
  if (!studio.verbatim_catalog.empty()) return studio.verbatim_catalog;
  return orv::standin::catalog_text(shortened(studio), "orvelle.test");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::vector<std::pair<std::string, Studio>> studios = {
      {"posting_mode.json", orv::standin::harbor_light_studio()},
      {"files_mode.json", orv::standin::northwind_studio()},
      {"twin_names.json", orv::standin::twin_names_studio()},
      {"twin_files.json", orv::standin::twin_files_studio()},
      {"hostile_postings.json", orv::standin::hostile_studio()},
      {"hostile_files.json", orv::standin::hostile_files_studio()},
      {"broken.json", orv::standin::broken_studio()},
  };
  for (const auto& [name, studio] : studios) {
    const std::string path = std::string(argv[1]) + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out << catalog_of(studio);
    // One test after the write also catches a file that could not be opened, for instance because
    // the folder does not exist: nothing here creates it. Seeds written before the failure stay.
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
