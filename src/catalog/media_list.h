// Turns a catalog into the ordered list of files to download, with their
// folders and names relative to the download root. Pure: no input, output or
// locking, and it cannot fail (missing parts only shorten the list).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "model/download_options.h"
#include "model/service_settings.h"

namespace orv {

struct MediaItem {
  std::string id;        // "video-12", "artwork-55", or a stored file's key
  std::string filename;  // one safe name
  std::string path;      // folder relative to the download root, from the studio folder on
  std::optional<std::string> url;
  std::optional<std::string> key;
  std::uint64_t size = 0;

  bool operator==(const MediaItem&) const = default;
};

// Files mode when the catalog has "files" (even empty), else posting mode.
// Both modes put everything in the studio's folder (studio_folder_name), and
// entries that would share a file get names of their own
// (make_names_distinct). Uses the settings' public domain, storage host and
// signing key.
std::vector<MediaItem> build_media_list_from_catalog(const CatalogResponse& catalog,
                                                     const DownloadOptions& options,
                                                     const ServiceSettings& settings);

// The same entries in the same order, handed to `take` one by one: posting
// mode holds one posting's entries at a time, so a large studio's list is
// never whole in memory (files mode tells names apart across the whole
// list, so it builds the list first).
using MediaSink = std::function<void(MediaItem&&)>;
void list_media_items(const CatalogResponse& catalog, const DownloadOptions& options,
                      const ServiceSettings& settings, const MediaSink& take);

// A media entry's size: a non-negative integer, or a decimal text; else 0.
std::uint64_t media_size(const std::optional<nlohmann::json>& size);

// "h", "l", "m" as words; absent or empty as "unknown"; others unchanged.
std::string quality_label(const std::optional<std::string>& quality);

}  // namespace orv
