// The naming rules on arbitrary bytes. sanitize_filename gives one safe name
// of at most 200 bytes of valid UTF-8 (the state file and the page carry it
// as text), and a second pass changes nothing. The direct URL's title part
// and the artwork extension, which also end up in names and URLs, keep to
// their own alphabets.
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "catalog/naming.h"
#include "fuzz_check.h"
#include "safe_name.h"

namespace {

bool is_valid_utf8(std::string_view text) {
  return orv::to_valid_utf8(text) == text;
}

void check_sanitized(std::string_view input) {
  const std::string name = orv::sanitize_filename(input);
  ORV_FUZZ_CHECK(name.empty() == input.empty());
  if (!name.empty()) ORV_FUZZ_CHECK(orv::fuzz::is_safe_component(name));
  ORV_FUZZ_CHECK(name.size() <= 200);
  ORV_FUZZ_CHECK(is_valid_utf8(name));
  ORV_FUZZ_CHECK(name.find("__") == std::string::npos);
  ORV_FUZZ_CHECK(orv::sanitize_filename(name) == name);
}

// Between "type/{kind}_" and "/id/": letters, digits and "-" from the title,
// whole words joined by single "_", at most 100 bytes.
void check_url_title(std::string_view title) {
  const std::string head = "https://s.orvelle.test/7/controller/link/action/podcast/type/audio_";
  const std::string tail = "/id/9.mp3";
  const std::string url = orv::build_media_url("https://s.orvelle.test", 7, title, 9, "audio");
  ORV_FUZZ_CHECK(url.size() >= head.size() + tail.size());
  ORV_FUZZ_CHECK(url.compare(0, head.size(), head) == 0);
  ORV_FUZZ_CHECK(url.compare(url.size() - tail.size(), tail.size(), tail) == 0);
  const std::string part = url.substr(head.size(), url.size() - head.size() - tail.size());
  ORV_FUZZ_CHECK(part.size() <= 100);
  ORV_FUZZ_CHECK(is_valid_utf8(part));
  ORV_FUZZ_CHECK(part.empty() || part.front() != '_');
  ORV_FUZZ_CHECK(part.find("__") == std::string::npos);
  for (unsigned char c : part) {
    const bool ascii_word = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                            (c >= 'a' && c <= 'z') || c == '-' || c == '_';
    ORV_FUZZ_CHECK(ascii_word || c >= 0x80);
  }
}

void check_artwork_extension(std::string_view artwork_path) {
  const std::string extension = orv::artwork_extension(artwork_path);
  ORV_FUZZ_CHECK(!extension.empty() && extension.front() == '.');
  ORV_FUZZ_CHECK(extension.find('/') == std::string::npos);
  ORV_FUZZ_CHECK(extension.size() <= artwork_path.size() || extension == ".jpg");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = orv::fuzz::as_text(data, size);
  check_sanitized(input);
  check_url_title(input);
  check_artwork_extension(input);
  return 0;
}
