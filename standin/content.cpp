/*
 * Generates file contents on demand instead of storing them. describe_file recognises a path and
 * returns the file's size, seed, prefix and content type; fill_content then produces any byte
 * range from that description, and entity_tag and last_modified derive their header values from
 * it. Results depend only on the arguments, so a download resumed in the middle continues with the
 * same bytes. The catalog uses the same size functions, so announced and served sizes agree when
 * host, id and scale do.
 */
#include "standin/content.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "standin/paths.h"
#include "standin/sample.h"

namespace orv::standin {
namespace {

// Being odd, its multiples do not repeat within 64 bits, so each word index gives mix a different
// input.
constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL;

// Scrambles 64 bits. Each step can be reversed, so different inputs never give the same output;
// zero stays zero.
std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::uint64_t fnv1a(std::string_view a, std::string_view b) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  auto feed = [&h](std::string_view s) {
    for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ULL;
  };
  feed(a);
  // The separator keeps pairs apart that would otherwise join to the same text, such as "ab" + "c"
  // and "a" + "bc".
  feed("\n");
  feed(b);
  return h;
}

// Word i of a file; bytes are taken from it little-endian.
std::uint64_t word_at(std::uint64_t seed, std::uint64_t i) {
  // Computed straight from the index, so a range can start anywhere without generating what
  // precedes it. The + 1 keeps word 0 from being mix of the bare seed.
  return mix(seed + (i + 1) * kGolden);
}

void store_le(char* out, std::uint64_t w) {
  // Shifts rather than a memory copy give the same bytes on machines of either byte order.
  for (int b = 0; b < 8; ++b) out[b] = static_cast<char>((w >> (8 * b)) & 0xff);
}

char byte_at(std::uint64_t seed, std::uint64_t pos) {
  // Position 13 is byte 5 of word 1: 13 >> 3 is 1, and the shift is 8 * 5 = 40 bits.
  return static_cast<char>((word_at(seed, pos >> 3) >> (8 * (pos & 7))) & 0xff);
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view first_label(std::string_view host) {
  return host.substr(0, host.find('.'));
}

// The seed the bytes are drawn from: a revised file draws other bytes.
std::uint64_t bytes_seed(const GeneratedFile& file) {
  // Revision 0 keeps the plain seed; later ones change every word drawn, and the entity tag with
  // them.
  return file.revision == 0 ? file.seed : mix(file.seed ^ (file.revision * kGolden));
}

}  // namespace

std::uint64_t content_seed(std::string_view host, std::string_view path) {
  return mix(fnv1a(host, path));
}

// A repeatable size from lo to hi, both included; hi must not be below lo. For 4096 to 32768 the
// remainder is taken by 28673, giving offsets 0 to 28672. The XOR keeps the size from following
// content_seed for the same pair of texts.
std::uint64_t derived_size(std::string_view host, std::string_view token, std::uint64_t lo,
                           std::uint64_t hi) {
  return lo + mix(fnv1a(host, token) ^ kGolden) % (hi - lo + 1);
}

// Writes n bytes from offset: single bytes up to a word boundary, whole words, then the rest.
// Offset 13 with n 20 takes 3 bytes, words 2 and 3, and 1 byte. The single-byte and word paths
// must agree, or the content would depend on how a client splits its ranges. file.size is not
// checked, so the caller keeps the range inside the file.
void fill_content(const GeneratedFile& file, std::uint64_t offset, char* out, std::size_t n) {
  const std::uint64_t seed = bytes_seed(file);
  std::size_t done = 0;
  std::uint64_t pos = offset;
  for (; done < n && (pos & 7) != 0; ++done, ++pos) out[done] = byte_at(seed, pos);
  for (; n - done >= 8; done += 8, pos += 8) store_le(out + done, word_at(seed, pos >> 3));
  for (; done < n; ++done, ++pos) out[done] = byte_at(seed, pos);
  // The prefix goes over the generated bytes, so it must come last. Offset 4 in a 12-byte prefix
  // copies at most 8 bytes.
  if (offset < file.prefix.size()) {
    std::size_t count = std::min<std::uint64_t>(file.prefix.size() - offset, n);
    std::memcpy(out, file.prefix.data() + offset, count);
  }
}

std::string entity_tag(const GeneratedFile& file) {
  char text[48];
  std::snprintf(text, sizeof text, "\"%016llx-%llx\"",
                static_cast<unsigned long long>(bytes_seed(file)),
                static_cast<unsigned long long>(file.size));
  return text;
}

std::string last_modified(const GeneratedFile& file) {
  // Some second of 2024, a day later for every revision.
  constexpr std::time_t kYearStart = 1704067200;  // 2024-01-01 00:00:00 UTC
  // Uses the plain seed, not the revised one, so each revision is exactly 86400 seconds after the
  // one before. The remainder spans 300 days.
  const std::time_t at = kYearStart + static_cast<std::time_t>(file.seed % (300 * 86400)) +
                         static_cast<std::time_t>(file.revision) * 86400;
  std::tm utc{};
  gmtime_r(&at, &utc);
  // HTTP dates need English names, whatever the process locale is.
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday],
                utc.tm_mday, kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                utc.tm_sec);
  return text;
}

const char* kind_name(MediaKind kind) {
  switch (kind) {
    case MediaKind::video:
      return "video";
    case MediaKind::audio:
      return "audio";
    case MediaKind::pdf:
      return "pdf";
  }
  return "";
}

std::optional<MediaKind> parse_kind(std::string_view text) {
  if (text == "video") return MediaKind::video;
  if (text == "audio") return MediaKind::audio;
  if (text == "pdf") return MediaKind::pdf;
  return std::nullopt;
}

const char* kind_extension(MediaKind kind) {
  switch (kind) {
    case MediaKind::video:
      return ".mp4";
    case MediaKind::audio:
      return ".mp3";
    case MediaKind::pdf:
      return "";
  }
  return "";
}

std::uint64_t mixed_size(std::string_view host, std::string_view token, std::uint64_t max) {
  // Three in four up to max / 64, most of the rest up to max / 8, one in
  // twenty up to max.
  const std::uint64_t tier = derived_size(host, std::string(token) + "#tier", 0, 19);
  const std::uint64_t top = tier < 15 ? max / 64 : tier < 19 ? max / 8 : max;
  // Limits under 1024 are raised to it: with max 32768 the small tier allows 512, so those files
  // are exactly 1024 bytes.
  return derived_size(host, token, 1024, std::max<std::uint64_t>(top, 1024));
}

std::uint64_t media_size(std::string_view host, MediaKind kind, std::uint64_t media_id,
                         std::uint64_t synthetic_bytes, std::uint64_t synthetic_max,
                         std::uint64_t scale) {
  std::string token = std::string(kind_name(kind)) + "/" + std::to_string(media_id);
  // For the synthetic studio a fixed size wins over a maximum, and a maximum over the default
  // range. The scale is not applied to it, and the two synthetic values are ignored for other
  // studios.
  if (first_label(host) == sample::kSyntheticStudioUrl) {
    if (synthetic_bytes != 0) return synthetic_bytes;
    if (synthetic_max != 0) return mixed_size(host, token, synthetic_max);
    return derived_size(host, token, 4096, 32768);
  }
  switch (kind) {
    case MediaKind::video:
      return scale * derived_size(host, token, 128 * 1024, 768 * 1024);
    case MediaKind::audio:
      return scale * derived_size(host, token, 48 * 1024, 192 * 1024);
    case MediaKind::pdf:
      return scale * derived_size(host, token, 12 * 1024, 64 * 1024);
  }
  return 0;
}

std::uint64_t stored_file_size(std::string_view storage_host, std::string_view key) {
  return derived_size(storage_host, key, 8 * 1024, 256 * 1024);
}

GeneratedFile media_file(std::string_view host, std::string_view path, MediaKind kind,
                         std::uint64_t size) {
  GeneratedFile file{size, content_seed(host, path), "", ""};
  switch (kind) {
    case MediaKind::video:
      // The length is given because the text starts with zero bytes. The literal is split so that
      // the f is not read as part of the \x18 escape.
      file.prefix = std::string(
          "\0\0\0\x18"
          "ftypmp42",
          12);
      file.content_type = "video/mp4";
      break;
    case MediaKind::audio:
      file.prefix = std::string("ID3\x04\0\0\0\0\0\0", 10);
      file.content_type = "audio/mpeg";
      break;
    case MediaKind::pdf:
      file.prefix = "%PDF-1.7\n";
      file.content_type = "application/pdf";
      break;
  }
  // Cuts the prefix for files shorter than it, so fill_content has no prefix bytes beyond the end.
  file.prefix.resize(std::min<std::uint64_t>(file.prefix.size(), size));
  return file;
}

// Size and bytes depend on the signed path alone, not on the full request path. The type follows
// the extension in any letter case, and a missing or unknown one leaves the JPEG default.
GeneratedFile artwork_file(std::string_view host, std::string_view signed_path) {
  GeneratedFile file{derived_size(host, signed_path, 2 * 1024, 48 * 1024),
                     content_seed(host, signed_path), "", "image/jpeg"};
  std::string name(signed_path.substr(signed_path.rfind('/') + 1));
  std::size_t dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? "" : lower(name.substr(dot + 1));
  if (ext == "png") {
    file.prefix = "\x89PNG\r\n\x1a\n";
    file.content_type = "image/png";
  } else if (ext == "webp") {
    file.prefix = std::string("RIFF\0\0\0\0WEBP", 12);
    file.content_type = "image/webp";
  } else if (ext == "gif") {
    file.prefix = "GIF89a";
    file.content_type = "image/gif";
  } else {
    file.prefix = "\xff\xd8\xff\xe0";
  }
  return file;
}

// The size comes from the key, as in the catalog, while the bytes come from the path.
GeneratedFile stored_file(std::string_view host, std::string_view path, std::string_view key) {
  return GeneratedFile{stored_file_size(host, key), content_seed(host, path), "",
                       "application/octet-stream"};
}

GeneratedFile update_file(std::string_view host, std::string_view path) {
  return GeneratedFile{derived_size(host, path, 256 * 1024, 1024 * 1024), content_seed(host, path),
                       "", "application/octet-stream"};
}

std::optional<GeneratedFile> describe_file(std::string_view host, std::string_view path,
                                           std::uint64_t synthetic_bytes,
                                           std::uint64_t synthetic_max, std::uint64_t media_scale) {
  // The first parser to accept the path decides the kind of file; a path none accepts gives
  // nullopt.
  if (auto media = parse_media_path(path)) {
    std::uint64_t size =
        media_size(host, media->kind, media->media_id, synthetic_bytes, synthetic_max, media_scale);
    return media_file(host, path, media->kind, size);
  }
  if (auto artwork = parse_artwork_path(path)) return artwork_file(host, artwork->signed_path);
  if (auto stored = parse_stored_file_path(path)) return stored_file(host, path, stored->key);
  if (auto update = parse_update_download_path(path)) return update_file(host, path);
  return std::nullopt;
}

}  // namespace orv::standin
