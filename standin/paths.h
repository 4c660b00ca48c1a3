// The URL paths of the files the stand-in serves: building them for its
// catalogs and answers, and reading ids back out of requested paths.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "standin/content.h"

namespace orv::standin {

// Strict unsigned decimal: digits only, no sign, no overflow.
std::optional<std::uint64_t> parse_u64(std::string_view text);

// "/{posting id}/controller/link/action/podcast/type/{kind}_{title}/id/{media id}{ext}"
struct MediaPath {
  std::uint64_t posting_id = 0;
  MediaKind kind = MediaKind::video;
  std::string title_part;
  std::uint64_t media_id = 0;
};
std::optional<MediaPath> parse_media_path(std::string_view path);
std::string media_path(std::uint64_t posting_id, std::string_view title, std::uint64_t media_id,
                       MediaKind kind);

// "/{signature}/0-0-0/content/media/{studio id}/artwork/{artwork path}"
struct ArtworkPath {
  std::string signature;
  std::string signed_path;  // from "/0-0-0/" on
  std::uint64_t studio_id = 0;
  std::string artwork_path;
};
std::optional<ArtworkPath> parse_artwork_path(std::string_view path);
std::string artwork_storage_path(std::uint64_t studio_id, std::string_view artwork_path);
// First 32 hex digits of HMAC-SHA-256(key, storage path up to its last "/").
std::string artwork_signature(std::string_view signing_key, std::string_view storage_path);

// "/files/{studio id}/{key as lowercase hex}": hex keeps keys with "/", "..",
// spaces or NUL out of the URL's own syntax.
struct StoredFilePath {
  std::uint64_t studio_id = 0;
  std::string key;
};
std::optional<StoredFilePath> parse_stored_file_path(std::string_view path);
std::string stored_file_path(std::uint64_t studio_id, std::string_view key);
std::string hex_encode(std::string_view bytes);

// "/api/programs/latest/{program}" and "/api/programs/download/{program}/{file}"
std::optional<std::string> parse_update_latest_path(std::string_view path);
struct UpdateDownloadPath {
  std::string program;
  std::string file;
};
std::optional<UpdateDownloadPath> parse_update_download_path(std::string_view path);

}  // namespace orv::standin
