// A studio that a test writes itself and may change while the stand-in runs
// (Server::define_studio): every file's size, bytes and validators are the
// test's choice, so a test can meet names that collide, files that are
// empty or change between jobs, and servers that send no validator.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv::standin {

// One file as the service holds it now. Its bytes are drawn from `seed` and
// `revision` (defined_file_bytes); a new revision has other bytes and other
// validators. Revise faults count on top of `revision`.
struct DefinedFile {
  std::uint64_t size = 0;
  std::uint64_t seed = 0;
  std::uint64_t revision = 0;
  bool validators = true;  // false: sent with neither ETag nor Last-Modified
  bool announced = true;   // false: the catalog gives no size for it
};

struct DefinedMedia {
  std::uint64_t id = 0;
  std::string kind = "video";          // "video", "audio" or "pdf"
  std::optional<std::string> quality;  // of a video
  DefinedFile file;
};

struct DefinedPosting {
  std::uint64_t id = 0;
  std::string title;
  std::vector<DefinedMedia> media;
  std::optional<std::string> artwork_path;  // with `artwork` as its file
  DefinedFile artwork;
};

struct DefinedPlaylist {
  std::uint64_t id = 0;
  std::optional<std::string> title;
  std::vector<std::uint64_t> posting_ids;
};

struct DefinedStoredFile {
  std::string key;
  std::string relative_path;
  DefinedFile file;
};

struct DefinedStudio {
  std::uint64_t id = 0;
  std::string name;
  std::string url;  // first label of its public host
  // Posting mode: playlists listing postings (one may be in several).
  std::vector<DefinedPlaylist> playlists;
  std::vector<DefinedPosting> postings;
  // Files mode when present: stored files fetched by key.
  std::optional<std::vector<DefinedStoredFile>> files;
};

// The bytes the stand-in serves for `file` at `extra_revisions` revisions
// past its own.
std::string defined_file_bytes(const DefinedFile& file, std::uint64_t extra_revisions = 0);

}  // namespace orv::standin
