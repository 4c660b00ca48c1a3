/*
 * Turns catalog titles, ids and file names into names for disk and into download URLs. Text is
 * walked character by character and classified with ICU, then sanitized and cut to a byte limit on
 * a character boundary; media URLs use a stricter filter of their own. Artwork URLs carry a
 * truncated HMAC from a signer that is keyed at construction and reused for each URL. The last
 * functions make or recognise the special names of moved files and part marks by text alone.
 */
#include "catalog/naming.h"

#include <algorithm>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace orv {

namespace {

// Counts UTF-8 bytes, not characters. A 200-byte name still fits the 255-byte limit common to file
// systems once part_mark_name has put its 13 bytes around it.
constexpr std::size_t kMaxNameBytes = 200;
constexpr std::size_t kMaxUrlTitleBytes = 100;

bool icu_letter_or_digit(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  switch (u_charType(c)) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

// Nearly every name is ASCII, and asking ICU for each of its characters is
// most of the cost of naming a large catalog. The ASCII answers are taken
// from ICU once, so both paths agree by construction.
struct AsciiClasses {
  bool letter_or_digit[128];
  bool white_space[128];
};

const AsciiClasses& ascii_classes() {
  static const AsciiClasses classes = [] {
    AsciiClasses t{};
    for (UChar32 c = 0; c < 128; ++c) {
      t.letter_or_digit[c] = icu_letter_or_digit(c);
      t.white_space[c] = u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
    }
    return t;
  }();
  return classes;
}

bool is_letter_or_digit(const AsciiClasses& ascii, UChar32 c) {
  if (c >= 0 && c < 128) return ascii.letter_or_digit[c];
  return icu_letter_or_digit(c);
}

bool is_white_space(const AsciiClasses& ascii, UChar32 c) {
  if (c >= 0 && c < 128) return ascii.white_space[c];
  return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

// Calls f(code point, its bytes) for every character; an invalid byte
// sequence is passed as U_SENTINEL with the bytes it covered.
template <class F>
void for_each_char(std::string_view text, F&& f) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    if (s[i] < 0x80) {  // most names are ASCII
      f(static_cast<UChar32>(s[i]), text.substr(static_cast<std::size_t>(i), 1));
      ++i;
      continue;
    }
    int32_t start = i;
    UChar32 c;
    // U8_NEXT moves i past at least one byte even on ill-formed input, so the loop ends, and makes
    // c negative there, which the callbacks test for.
    U8_NEXT(s, i, length, c);
    f(c, text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
}

// The longest prefix of at most `limit` bytes that ends on a character boundary.
std::string cut_at_boundary(std::string text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // text[end] is the first byte to be dropped; while it is a continuation byte, the cut would
  // split a character. With "aé" (3 bytes) and a limit of 2, end goes from 2 to 1 and "a" remains.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

// Steps 1 and 2 of sanitize_filename, without the length limit.
std::string sanitize_whole(std::string_view text) {
  const AsciiClasses& ascii = ascii_classes();
  std::string out;
  out.reserve(text.size());
  for_each_char(text, [&](UChar32 c, std::string_view bytes) {
    const bool keep = c >= 0 && (is_letter_or_digit(ascii, c) || c == '-' || c == '.' || c == '_');
    // A literal underscore takes the same branch as a replaced character, so mixed runs collapse
    // too: "a _/b" becomes "a_b". Since slashes are replaced, the result is a single path
    // component.
    if (keep && c != '_') {
      out.append(bytes);
    } else if (out.empty() || out.back() != '_') {
      out.push_back('_');
    }
  });
  return out;
}

std::string no_dot_names(std::string name) {
  // These two would name the folder itself or its parent; longer runs of dots are ordinary names
  // and stay.
  if (name == "." || name == "..") return "_";
  return name;
}

// Appends `tail` the way sanitizing the joined texts would: a "_" ending
// `head` and one starting `tail` become one.
void append_collapsed(std::string& head, std::string_view tail) {
  if (!head.empty() && head.back() == '_' && !tail.empty() && tail.front() == '_') {
    tail.remove_prefix(1);
  }
  head.append(tail);
}

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Where a name's extension starts: its last "." (not the first character)
// when 1 to 16 ASCII letters or digits follow; else the end of the name.
std::size_t extension_start(std::string_view name) {
  constexpr std::size_t kMaxExtension = 16;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name.size();
  const std::string_view extension = name.substr(dot + 1);
  if (extension.empty() || extension.size() > kMaxExtension) return name.size();
  for (char c : extension) {
    if (!is_ascii_alnum(c)) return name.size();
  }
  return dot;
}

}  // namespace

std::string sanitize_filename(std::string_view text) {
  return no_dot_names(cut_at_boundary(sanitize_whole(text), kMaxNameBytes));
}

std::string fit_file_name(std::string_view title, std::string_view label,
                          std::string_view extension) {
  // Sanitizing the joined text lets runs of replaced characters collapse across the seams, which
  // sanitizing each piece alone would not.
  std::string whole;
  whole.reserve(title.size() + label.size() + extension.size());
  whole.append(title).append(label).append(extension);
  std::string name = sanitize_whole(whole);
  if (name.size() <= kMaxNameBytes) return no_dot_names(std::move(name));
  // The extension gets its room first, then the label, then the title.
  const std::string ext = cut_at_boundary(sanitize_whole(extension), kMaxNameBytes);
  // Each limit is what the pieces after it leave over, so the subtractions cannot wrap. With a
  // 250-letter ASCII title, "_720p" and ".mp4", the tail is 9 bytes and the title keeps 191.
  std::string tail = cut_at_boundary(sanitize_whole(label), kMaxNameBytes - ext.size());
  append_collapsed(tail, ext);
  name = cut_at_boundary(sanitize_whole(title), kMaxNameBytes - tail.size());
  append_collapsed(name, tail);
  return no_dot_names(std::move(name));
}

std::string tagged_file_name(std::string_view name, std::string_view tag) {
  const std::size_t split = extension_start(name);
  std::string marker = "__";
  marker.append(tag).append(name.substr(split));
  // Only the stem is shortened, never the marker that tells entries apart. For "Talk.mp4" and tag
  // "71011" the marker "__71011.mp4" takes 11 bytes and leaves 189; std::min stops the unsigned
  // subtraction from wrapping.
  const std::size_t room = kMaxNameBytes - std::min(marker.size(), kMaxNameBytes);
  std::string out = cut_at_boundary(std::string(name.substr(0, split)), room);
  out.append(marker);
  return out;
}

std::string studio_folder_name(const std::optional<std::string>& url,
                               std::optional<std::uint64_t> id) {
  // An empty url counts as absent, so the id is used; an id of 0 is still a value and gives "0".
  if (url && !url->empty()) return sanitize_filename(*url);
  if (id) return std::to_string(*id);
  return std::string(kNoStudioFolder);
}

std::string media_url_title(std::string_view title) {
  // Words are joined by one "_"; white space before the first word or after
  // the last adds nothing.
  const AsciiClasses& ascii = ascii_classes();
  std::string part;
  part.reserve(title.size());
  // Set by white space and spent by the next kept character. Other characters vanish without
  // separating, so "Don't stop" becomes "Dont_stop" and "A & B" becomes "A_B".
  bool separate = false;
  for_each_char(title, [&](UChar32 c, std::string_view bytes) {
    if (c < 0) return;
    if (is_white_space(ascii, c)) {
      separate = !part.empty();
    } else if (is_letter_or_digit(ascii, c) || c == '-') {
      if (separate) part.push_back('_');
      separate = false;
      part.append(bytes);
    }
  });
  return cut_at_boundary(std::move(part), kMaxUrlTitleBytes);
}

// Inserts title_part as it is, so it must already have been through media_url_title; a caller can
// do that once for several media of one posting. Posting 12, "Harbor_Light", media 71011 and kind
// "video" give the base followed by
// "/12/controller/link/action/podcast/type/video_Harbor_Light/id/71011.mp4".
std::string media_url_with_title(std::string_view base, std::uint64_t posting_id,
                                 std::string_view title_part, std::uint64_t media_id,
                                 std::string_view kind) {
  static constexpr std::string_view kRoute = "/controller/link/action/podcast/type/";
  const std::string_view extension = kind == "video" ? ".mp4" : kind == "audio" ? ".mp3" : "";
  const std::string posting = std::to_string(posting_id);
  const std::string media = std::to_string(media_id);
  std::string url;
  url.reserve(base.size() + 1 + posting.size() + kRoute.size() + kind.size() + 1 +
              title_part.size() + 4 + media.size() + extension.size());
  url.append(base).append("/").append(posting).append(kRoute).append(kind).append("_");
  url.append(title_part).append("/id/").append(media).append(extension);
  return url;
}

std::string build_media_url(std::string_view base, std::uint64_t posting_id, std::string_view title,
                            std::uint64_t media_id, std::string_view kind) {
  return media_url_with_title(base, posting_id, media_url_title(title), media_id, kind);
}

std::string artwork_extension(std::string_view artwork_path) {
  std::string_view last;
  std::size_t start = 0;
  // Finds the last segment that is not empty, so "a/cover.png/" still gives ".png". Each pass
  // moves start beyond the slash it found, or past the end, which stops the loop.
  while (start <= artwork_path.size()) {
    std::size_t end = artwork_path.find('/', start);
    if (end == std::string_view::npos) end = artwork_path.size();
    if (end > start) last = artwork_path.substr(start, end - start);
    start = end + 1;
  }
  // Without this test ".." would pass the check below, its last dot being at index 1, and yield a
  // bare ".".
  if (last == "." || last == "..") return ".jpg";
  std::size_t dot = last.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return ".jpg";
  return "." + std::string(last.substr(dot + 1));
}

namespace {

constexpr std::size_t kSignatureBytes = 16;  // 32 hex digits

void free_mac(EVP_MAC* mac) {
  EVP_MAC_free(mac);
}

}  // namespace

ArtworkSigner::ArtworkSigner(std::string_view storage_host, std::string_view signing_key)
    : prefix_("https://" + std::string(storage_host) + "/"), ctx_(nullptr, EVP_MAC_CTX_free) {
  std::unique_ptr<EVP_MAC, decltype(&free_mac)> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr),
                                                    free_mac);
  // An early return skips the assignment of keyed_, which signature() tests before it touches
  // ctx_.
  if (!mac) return;
  ctx_.reset(EVP_MAC_CTX_new(mac.get()));  // holds its own reference to the algorithm
  if (!ctx_) return;
  char digest[] = "SHA256";
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                               OSSL_PARAM_construct_end()};
  keyed_ = EVP_MAC_init(ctx_.get(), reinterpret_cast<const unsigned char*>(signing_key.data()),
                        signing_key.size(), params) == 1;
}

// Gives the first 16 of HMAC-SHA256's 32 bytes as hex, or an empty string when a step fails. Every
// call rewinds and refills the one context, so calls on the same signer must not overlap.
std::string ArtworkSigner::signature(std::string_view signed_part) {
  // A null key restarts the context with the key it already holds.
  unsigned char digest[EVP_MAX_MD_SIZE];
  size_t length = 0;
  if (!keyed_ || EVP_MAC_init(ctx_.get(), nullptr, 0, nullptr) != 1 ||
      EVP_MAC_update(ctx_.get(), reinterpret_cast<const unsigned char*>(signed_part.data()),
                     signed_part.size()) != 1 ||
      EVP_MAC_final(ctx_.get(), digest, &length, sizeof digest) != 1 || length < kSignatureBytes) {
    return {};
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex(2 * kSignatureBytes, '0');
  for (std::size_t i = 0; i < kSignatureBytes; ++i) {
    hex[2 * i] = kHex[digest[i] >> 4];
    hex[2 * i + 1] = kHex[digest[i] & 0x0F];
  }
  return hex;
}

std::string ArtworkSigner::url(std::uint64_t studio_id, std::string_view artwork_path) {
  std::string path = "/0-0-0/content/media/" + std::to_string(studio_id) + "/artwork/";
  path.append(artwork_path);
  // Only the folder is signed, up to and including its last slash: for studio 1001 and "55/a.png"
  // that is "/0-0-0/content/media/1001/artwork/55/". Artwork in one folder therefore shares a
  // signature.
  const std::string_view signed_part = std::string_view(path).substr(0, path.rfind('/') + 1);
  const std::string sig = signature(signed_part);
  std::string url;
  url.reserve(prefix_.size() + sig.size() + path.size());
  url.append(prefix_).append(sig).append(path);
  return url;
}

namespace {
constexpr std::string_view kMovedAsideEnd = ".__moved";
}  // namespace

bool is_moved_aside_name(std::string_view name) {
  const std::size_t at = name.rfind(kMovedAsideEnd);
  if (at == std::string_view::npos) return false;
  // Nothing, or a dash and digits, may follow the ending: "a.mp4.__moved" and "a.mp4.__moved-2"
  // match, "a.mp4.__moved-" and "a.mp4.__moved-x" do not.
  std::string_view rest = name.substr(at + std::string_view(kMovedAsideEnd).size());
  if (rest.empty()) return true;
  if (rest.size() < 2 || rest[0] != '-') return false;
  rest.remove_prefix(1);
  return std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

namespace {
constexpr std::string_view kPartEnd = ".part";
constexpr std::string_view kMarkEnd = ".resume.part";
}  // namespace

std::string part_mark_name(std::string_view part_name) {
  // Drops the last five bytes without looking at them, so part_name must end in ".part".
  // "Talk.mp4.part" gives ".Talk.mp4.resume.part".
  std::string_view final_name = part_name.substr(0, part_name.size() - kPartEnd.size());
  return "." + std::string(final_name) + std::string(kMarkEnd);
}

bool is_part_mark_name(std::string_view name) {
  // The length test requires at least one byte of final name between the leading dot and the
  // ending, so "..resume.part" is no mark.
  return name.size() > 1 + kMarkEnd.size() && name.front() == '.' && name.ends_with(kMarkEnd);
}

}  // namespace orv
