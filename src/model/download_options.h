// The file-type filter of a download job. A flag that is not given counts as true.
#pragma once

#include <optional>

namespace orv {

struct DownloadOptions {
  std::optional<bool> include_videos;   // "includeVideos"
  std::optional<bool> include_audios;   // "includeAudios"
  std::optional<bool> include_pdfs;     // "includePdfs"
  std::optional<bool> include_artwork;  // "includeArtwork"

  bool videos() const { return include_videos.value_or(true); }
  bool audios() const { return include_audios.value_or(true); }
  bool pdfs() const { return include_pdfs.value_or(true); }
  bool artwork() const { return include_artwork.value_or(true); }

  bool operator==(const DownloadOptions&) const = default;
};

template <class R>
class JsonFields;

void describe_json(JsonFields<DownloadOptions>& f);

}  // namespace orv
