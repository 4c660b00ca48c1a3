// Pure naming rules: safe file and folder names, the direct media URL and the
// signed artwork URL. No input, output or state.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <openssl/types.h>

namespace orv {

// One file or folder name: every character that is not a letter or digit
// (Unicode Alphabetic, or Nd/Nl/No) and not "-", "." or "_" becomes "_", runs
// of "_" shrink to one, the result is cut to 200 bytes at a character
// boundary, and "." or ".." become "_".
std::string sanitize_filename(std::string_view text);

// A posting's file name: sanitize_filename(title + label + extension) when
// that fits 200 bytes. A longer one keeps its label and extension whole and
// cuts the title part instead, so the kinds and qualities of one posting stay
// apart. An overlong label or extension is cut too, the extension last.
std::string fit_file_name(std::string_view title, std::string_view label,
                          std::string_view extension);

// Whether `name` has the form of a file the download folder's rescue moved
// aside: "x.__moved", "x.__moved-2", "x.__moved-3", … Such names belong to
// those files alone: an entry that has one is always tagged, so a moved file
// is never taken for an entry's download or written over by one.
bool is_moved_aside_name(std::string_view name);

// The name of the mark kept beside a part file (see download/part_marks.h):
// "a.mp4.part" is marked by ".a.mp4.resume.part", hidden, and ending in
// ".part" like every file of an unfinished transfer. `part_name` ends in
// ".part". Names of this form are marks alone: an entry that has one is always
// tagged.
std::string part_mark_name(std::string_view part_name);
bool is_part_mark_name(std::string_view name);

// `name` with "__" and `tag` put before its extension (a final "." followed
// by 1 to 16 ASCII letters or digits, not at the start), or after the name
// when it has none; the part before is cut so the result fits 200 bytes.
// "__" never comes out of sanitize_filename, so in posting mode a tagged name
// can never be another entry's plain name.
std::string tagged_file_name(std::string_view name, std::string_view tag);

// The folder that holds a studio's files in the download root:
// sanitize_filename of its URL slug when that is not empty, else its number,
// else kNoStudioFolder (never the download root itself).
std::string studio_folder_name(const std::optional<std::string>& url,
                               std::optional<std::uint64_t> id);

// Not a possible result of sanitize_filename (it never gives "__") nor a
// number, so no studio with a slug or a number shares it.
inline constexpr std::string_view kNoStudioFolder = "__unknown_studio";

// The direct URL of a posting's media file: base + "/{posting}/controller/
// link/action/podcast/type/{kind}_{title part}/id/{media}{extension}".
std::string build_media_url(std::string_view base, std::uint64_t posting_id, std::string_view title,
                            std::uint64_t media_id, std::string_view kind);

// The two halves of build_media_url, so a posting's title is filtered once for
// all its media: the title part (letters, digits and "-" of each word, words
// joined by "_", cut to 100 bytes), and the URL made with it.
std::string media_url_title(std::string_view title);
std::string media_url_with_title(std::string_view base, std::uint64_t posting_id,
                                 std::string_view title_part, std::uint64_t media_id,
                                 std::string_view kind);

// The extension of an artwork path: ".jpg" unless its last non-empty component
// has a "." after its first character.
std::string artwork_extension(std::string_view artwork_path);

// Signed artwork URLs, many with one key (the HMAC algorithm is looked up and
// keyed once, not per URL); one signer per thread:
//   ArtworkSigner(storage_host, key).url(studio, path) ==
//   "https://{storage_host}/{signature}/0-0-0/content/media/{studio}/artwork/{path}",
// signed with the first 32 hex digits of HMAC-SHA-256 over the path up to its last "/".
class ArtworkSigner {
 public:
  ArtworkSigner(std::string_view storage_host, std::string_view signing_key);
  std::string url(std::uint64_t studio_id, std::string_view artwork_path);

 private:
  std::string signature(std::string_view signed_part);

  std::string prefix_;  // "https://{storage_host}/"
  std::unique_ptr<EVP_MAC_CTX, void (*)(EVP_MAC_CTX*)> ctx_;
  bool keyed_ = false;
};

}  // namespace orv
