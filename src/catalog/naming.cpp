#include "catalog/naming.h"

#include <openssl/evp.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <vector>

namespace orv {

namespace {

constexpr std::size_t kMaxNameBytes = 200;
constexpr std::size_t kMaxUrlTitleBytes = 100;

bool is_letter_or_digit(UChar32 c) {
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

bool is_white_space(UChar32 c) {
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
    int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    f(c, text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
}

// The longest prefix of at most `limit` bytes that ends on a character boundary.
std::string cut_at_boundary(std::string text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

}  // namespace

std::string sanitize_filename(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_char(text, [&](UChar32 c, std::string_view bytes) {
    const bool keep = c >= 0 && (is_letter_or_digit(c) || c == '-' || c == '.' || c == '_');
    if (keep && c != '_') {
      out.append(bytes);
    } else if (out.empty() || out.back() != '_') {
      out.push_back('_');
    }
  });
  out = cut_at_boundary(std::move(out), kMaxNameBytes);
  if (out == "." || out == "..") return "_";
  return out;
}

std::string build_media_url(std::string_view base, std::uint64_t posting_id, std::string_view title,
                            std::uint64_t media_id, std::string_view kind) {
  std::vector<std::string> words(1);
  for_each_char(title, [&](UChar32 c, std::string_view bytes) {
    if (c < 0) return;
    if (is_white_space(c)) {
      if (!words.back().empty()) words.emplace_back();
    } else if (is_letter_or_digit(c) || c == '-') {
      words.back().append(bytes);
    }
  });
  std::string title_part;
  for (const std::string& word : words) {
    if (word.empty()) continue;
    if (!title_part.empty()) title_part.push_back('_');
    title_part += word;
  }
  title_part = cut_at_boundary(std::move(title_part), kMaxUrlTitleBytes);

  std::string extension = kind == "video" ? ".mp4" : kind == "audio" ? ".mp3" : "";
  return std::string(base) + "/" + std::to_string(posting_id) +
         "/controller/link/action/podcast/type/" + std::string(kind) + "_" + title_part + "/id/" +
         std::to_string(media_id) + extension;
}

std::string artwork_extension(std::string_view artwork_path) {
  std::string_view last;
  std::size_t start = 0;
  while (start <= artwork_path.size()) {
    std::size_t end = artwork_path.find('/', start);
    if (end == std::string_view::npos) end = artwork_path.size();
    if (end > start) last = artwork_path.substr(start, end - start);
    start = end + 1;
  }
  if (last == "." || last == "..") return ".jpg";
  std::size_t dot = last.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return ".jpg";
  return "." + std::string(last.substr(dot + 1));
}

namespace {

std::string hmac_sha256_hex(std::string_view key, std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  size_t digest_length = 0;
  if (EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.data(), key.size(),
                reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest,
                sizeof digest, &digest_length) == nullptr) {
    return {};
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < digest_length; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0x0F]);
  }
  return hex;
}

}  // namespace

std::string artwork_signed_url(std::string_view storage_host, std::string_view signing_key,
                               std::uint64_t studio_id, std::string_view artwork_path) {
  const std::string path =
      "/0-0-0/content/media/" + std::to_string(studio_id) + "/artwork/" + std::string(artwork_path);
  const std::string signed_part = path.substr(0, path.rfind('/') + 1);
  const std::string signature = hmac_sha256_hex(signing_key, signed_part).substr(0, 32);
  return "https://" + std::string(storage_host) + "/" + signature + path;
}

}  // namespace orv
