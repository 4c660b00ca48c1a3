// Deterministic file contents and sizes. Every byte is a cheap function of
// (host, path, offset), so any range of any file can be generated on demand
// and a test can recompute what it should have received.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv::standin {

// A file the stand-in generates instead of storing.
struct GeneratedFile {
  std::uint64_t size = 0;
  std::uint64_t seed = 0;
  std::string prefix;  // magic bytes at the start, so media look like their kind
  std::string content_type = "application/octet-stream";
  // Bumped when the file is replaced under the same path: same size, other
  // bytes (after the prefix), other validators.
  std::uint64_t revision = 0;
};

// The validators sent with a file: a strong entity tag and a Last-Modified
// date, both derived from what the file holds.
std::string entity_tag(const GeneratedFile& file);     // "\"<hex>\""
std::string last_modified(const GeneratedFile& file);  // "Tue, 02 Jan 2024 03:04:05 GMT"

std::uint64_t content_seed(std::string_view host, std::string_view path);

// A size in [lo, hi] picked by hashing (host, token).
std::uint64_t derived_size(std::string_view host, std::string_view token, std::uint64_t lo,
                           std::uint64_t hi);

// Writes bytes [offset, offset + n) of `file` to `out`.
void fill_content(const GeneratedFile& file, std::uint64_t offset, char* out, std::size_t n);

enum class MediaKind { video, audio, pdf };

const char* kind_name(MediaKind kind);                       // "video", "audio", "pdf"
std::optional<MediaKind> parse_kind(std::string_view text);  // the reverse
const char* kind_extension(MediaKind kind);                  // ".mp4", ".mp3", ""

// Size of a media file of a studio's public host. `synthetic_bytes` and
// `synthetic_max` apply to the synthetic studio's host only: every file
// `synthetic_bytes` long, or mixed sizes up to `synthetic_max` (mixed_size),
// or small derived sizes when both are 0. Other hosts' sizes are multiplied
// by `scale`.
std::uint64_t media_size(std::string_view host, MediaKind kind, std::uint64_t media_id,
                         std::uint64_t synthetic_bytes, std::uint64_t synthetic_max = 0,
                         std::uint64_t scale = 1);
// Mostly small sizes with a few large ones, from 1 KiB up to `max`.
std::uint64_t mixed_size(std::string_view host, std::string_view token, std::uint64_t max);
std::uint64_t stored_file_size(std::string_view storage_host, std::string_view key);

GeneratedFile media_file(std::string_view host, std::string_view path, MediaKind kind,
                         std::uint64_t size);
// `signed_path` is the artwork URL's path from "/0-0-0/" on.
GeneratedFile artwork_file(std::string_view host, std::string_view signed_path);
GeneratedFile stored_file(std::string_view host, std::string_view path, std::string_view key);
GeneratedFile update_file(std::string_view host, std::string_view path);

// Which file, if any, a path of the given host names, judged by the path's
// form alone (no check that the studio, media or key exists).
std::optional<GeneratedFile> describe_file(std::string_view host, std::string_view path,
                                           std::uint64_t synthetic_bytes,
                                           std::uint64_t synthetic_max = 0,
                                           std::uint64_t media_scale = 1);

}  // namespace orv::standin
