/*
 * Builds the URL paths of media, artwork and stored files, and parses requested paths back into
 * ids, names and keys. The parsers work by consuming a string_view from the front: strip_prefix
 * removes fixed text, and split or find cuts the rest into segments. They return nullopt at the
 * first mismatch, so a caller never sees a half-filled result. Builders and parsers share the
 * constants below, so changing one changes both directions together.
 */
#include "standin/paths.h"

#include <vector>

#include "standin/hmac.h"
#include "standin/url_title.h"

namespace orv::standin {
namespace {

constexpr std::string_view kMediaMiddle = "/controller/link/action/podcast/type/";
constexpr std::string_view kArtworkRoot = "/0-0-0/content/media/";
constexpr std::string_view kFilesRoot = "/files/";
constexpr std::string_view kLatestRoot = "/api/programs/latest/";
constexpr std::string_view kDownloadRoot = "/api/programs/download/";

// Empty parts are kept: "a//b" gives three parts and an empty text gives one. Callers rely on this
// when they compare the part count, since a doubled or trailing slash then changes it. The parts
// are views into the caller's text.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == sep) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Shortens text only on a match; on failure it is left as it was.
bool strip_prefix(std::string_view& text, std::string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// Uppercase digits are refused, matching what hex_encode writes, so each key has exactly one
// accepted spelling.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> hex_decode(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = hex_value(hex[i]), lo = hex_value(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

}  // namespace

std::optional<std::uint64_t> parse_u64(std::string_view text) {
  // The largest 64-bit value has 20 digits. Leading zeros are accepted within that length, so
  // "007" reads as 7.
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, because unsigned arithmetic would wrap silently. With value
    // 1844674407370955161, digit 5 gives a limit of 1844674407370955161 and passes, while digit 6
    // lowers the limit to 1844674407370955160 and is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<MediaPath> parse_media_path(std::string_view path) {
  if (!strip_prefix(path, "/")) return std::nullopt;
  std::size_t slash = path.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  MediaPath media;
  auto posting = parse_u64(path.substr(0, slash));
  // The slash itself stays, because kMediaMiddle begins with one.
  path.remove_prefix(slash);
  if (!posting || !strip_prefix(path, kMediaMiddle)) return std::nullopt;
  media.posting_id = *posting;
  // What is left: "{kind}_{title}/id/{media id}{ext}"; the title has no "/".
  auto parts = split(path, '/');
  if (parts.size() != 3 || parts[1] != "id") return std::nullopt;
  // The first underscore ends the kind; later ones belong to the title, so "{kind}_a_b" has the
  // title part "a_b".
  std::size_t underscore = parts[0].find('_');
  if (underscore == std::string_view::npos) return std::nullopt;
  auto kind = parse_kind(parts[0].substr(0, underscore));
  if (!kind) return std::nullopt;
  media.kind = *kind;
  media.title_part = std::string(parts[0].substr(underscore + 1));
  std::string_view id_text = parts[2];
  std::string_view ext = kind_extension(*kind);
  // The expected extension depends on the kind, so the kind has to be parsed first. The length
  // test comes before the subtraction, which would otherwise wrap for a short text.
  if (id_text.size() < ext.size() || id_text.substr(id_text.size() - ext.size()) != ext) {
    return std::nullopt;
  }
  auto id = parse_u64(id_text.substr(0, id_text.size() - ext.size()));
  if (!id) return std::nullopt;
  media.media_id = *id;
  return media;
}

std::string media_path(std::uint64_t posting_id, std::string_view title, std::uint64_t media_id,
                       MediaKind kind) {
  // With strict_media_paths on, route_media compares the request with this exact string, so any
  // change here also changes which URLs are served.
  return "/" + std::to_string(posting_id) + std::string(kMediaMiddle) + kind_name(kind) + "_" +
         url_title_part(title) + "/id/" + std::to_string(media_id) + kind_extension(kind);
}

std::optional<ArtworkPath> parse_artwork_path(std::string_view path) {
  if (!strip_prefix(path, "/")) return std::nullopt;
  std::size_t slash = path.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  ArtworkPath artwork;
  artwork.signature = std::string(path.substr(0, slash));
  path.remove_prefix(slash);
  // Saved before the prefix is stripped, because the signature is computed over the path from
  // "/0-0-0/" on. The signature is only extracted here, not compared.
  artwork.signed_path = std::string(path);
  if (!strip_prefix(path, kArtworkRoot)) return std::nullopt;
  std::size_t next = path.find('/');
  if (next == std::string_view::npos) return std::nullopt;
  auto studio = parse_u64(path.substr(0, next));
  path.remove_prefix(next);
  // The rest may contain further slashes, so artwork can lie in subfolders.
  if (!studio || !strip_prefix(path, "/artwork/") || path.empty()) return std::nullopt;
  artwork.studio_id = *studio;
  artwork.artwork_path = std::string(path);
  return artwork;
}

std::string artwork_storage_path(std::uint64_t studio_id, std::string_view artwork_path) {
  return std::string(kArtworkRoot) + std::to_string(studio_id) + "/artwork/" +
         std::string(artwork_path);
}

std::string artwork_signature(std::string_view signing_key, std::string_view storage_path) {
  // Only the folder is signed: "/0-0-0/content/media/1001/artwork/a.jpg" signs
  // "/0-0-0/content/media/1001/artwork/", so files in one folder share a signature. Without a
  // slash, npos + 1 wraps to 0 and the signed part is empty.
  std::string_view signed_part = storage_path.substr(0, storage_path.rfind('/') + 1);
  return hmac_sha256_hex(signing_key, signed_part).substr(0, 32);
}

std::optional<StoredFilePath> parse_stored_file_path(std::string_view path) {
  if (!strip_prefix(path, kFilesRoot)) return std::nullopt;
  auto parts = split(path, '/');
  if (parts.size() != 2) return std::nullopt;
  auto studio = parse_u64(parts[0]);
  auto key = hex_decode(parts[1]);
  // "/files/1002/" splits into two parts and its empty hex decodes successfully, so the empty key
  // needs its own test.
  if (!studio || !key || key->empty()) return std::nullopt;
  return StoredFilePath{*studio, *key};
}

std::string stored_file_path(std::uint64_t studio_id, std::string_view key) {
  return std::string(kFilesRoot) + std::to_string(studio_id) + "/" + hex_encode(key);
}

std::string hex_encode(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Read as unsigned because a negative char would shift to a negative index for bytes from 0x80
  // up. A "/" (0x2f) becomes "2f".
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

std::optional<std::string> parse_update_latest_path(std::string_view path) {
  if (!strip_prefix(path, kLatestRoot) || path.empty() || path.find('/') != path.npos) {
    return std::nullopt;
  }
  return std::string(path);
}

std::optional<UpdateDownloadPath> parse_update_download_path(std::string_view path) {
  if (!strip_prefix(path, kDownloadRoot)) return std::nullopt;
  auto parts = split(path, '/');
  // Exactly two non-empty segments are required, so a file name cannot contain a slash.
  if (parts.size() != 2 || parts[0].empty() || parts[1].empty()) return std::nullopt;
  return UpdateDownloadPath{std::string(parts[0]), std::string(parts[1])};
}

}  // namespace orv::standin
