/*
 * Works out the files a client should end up with from a studio's records, without serving or
 * fetching anything. held_files() picks one of two routes: stored files when the studio has a file
 * list, otherwise the postings reached through its playlists. Both append to one output vector,
 * and paths and sizes come from shared helpers such as media_path and stored_file_size.
 */
#include "standin/held_files.h"

#include "standin/paths.h"

namespace orv::standin {
namespace {

void add_posting(const World& world, const Studio& studio, const Posting& posting,
                 std::vector<HeldFile>& out) {
  const std::string host = world.host(studio.url);
  const Options& o = world.options();
  for (MediaKind kind : {MediaKind::video, MediaKind::audio, MediaKind::pdf}) {
    for (const Media& m : posting.media(kind)) {
      // Without an id there is neither a path nor a size to derive, so the entry is left out.
      if (!m.id) continue;
      HeldFile file;
      file.host = host;
      file.path = media_path(posting.id, posting.effective_title(), *m.id, kind);
      file.size = media_size(host, kind, *m.id, o.synthetic_media_bytes, o.synthetic_max_bytes,
                             o.media_scale);
      file.posting_id = posting.id;
      out.push_back(std::move(file));
    }
  }
  if (!posting.artwork_path) return;
  HeldFile art;
  art.host = world.host("storage");
  const std::string storage_path = artwork_storage_path(studio.id, *posting.artwork_path);
  // The signature is computed over the storage path and then put in front of it. The size below is
  // taken from the unsigned path, because artwork_file expects the path without its signature.
  art.path = "/" + artwork_signature(o.storage_signing_key, storage_path) + storage_path;
  art.size = artwork_file(art.host, storage_path).size;
  art.posting_id = posting.id;
  art.artwork = true;
  out.push_back(std::move(art));
}

// Follows the playlists rather than the map, so an unlisted posting is left out and one listed in
// two playlists is reported twice.
void add_postings(const World& world, const Studio& studio, std::vector<HeldFile>& out) {
  for (const Playlist& playlist : studio.playlists) {
    if (!playlist.posting_ids) continue;
    for (std::uint64_t id : *playlist.posting_ids) {
      auto found = studio.postings.find(id);
      // A posting listed under another key is not found by its id.
      if (found == studio.postings.end() || found->second.key_text) continue;
      add_posting(world, studio, found->second, out);
    }
  }
}

// The catalog path's components without empty, "." and "..", as a client
// places the file.
std::vector<std::string> components(const std::string& path) {
  // ".." is dropped, not resolved: "a//./b/../c.txt" gives a, b and c.txt, with b kept.
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (!part.empty() && part != "." && part != "..") parts.push_back(std::move(part));
    start = end + 1;
  }
  return parts;
}

void add_stored_files(const World& world, const Studio& studio, std::vector<HeldFile>& out) {
  const std::string host = world.host("storage");
  for (const StoredFileEntry& entry : *studio.files) {
    // An empty friendly path counts as none and falls back to the relative path.
    const std::optional<std::string>& path = entry.friendly_path && !entry.friendly_path->empty()
                                                 ? entry.friendly_path
                                                 : entry.relative_path;
    if (!path) continue;
    std::vector<std::string> parts = components(*path);
    // A path such as "/" or ".." leaves no component to serve as a file name.
    if (parts.empty()) continue;
    HeldFile file;
    file.host = host;
    file.path = stored_file_path(studio.id, entry.key);
    file.size = stored_file_size(host, entry.key);
    // The last component is the name and must be taken before the pop; the rest are the folders.
    // "docs/2024/a.pdf" gives the name a.pdf and the folders docs and 2024.
    file.name = std::move(parts.back());
    parts.pop_back();
    file.folders = std::move(parts);
    out.push_back(std::move(file));
  }
}

}  // namespace

std::vector<HeldFile> held_files(const World& world, const Studio& studio) {
  std::vector<HeldFile> out;
  if (studio.synthetic || !studio.verbatim_catalog.empty()) return out;
  // add_stored_files dereferences the list, so it relies on this check. An empty list still
  // selects files mode and yields nothing, even if the studio has postings.
  if (studio.files) {
    add_stored_files(world, studio, out);
  } else {
    add_postings(world, studio, out);
  }
  return out;
}

}  // namespace orv::standin
