#include "net/http_body_excerpt.h"

namespace orv {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // "…"

bool is_continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

std::string body_excerpt(std::string_view body) {
  if (body.size() <= kBodyExcerptBytes) return std::string(body);
  // The byte just past the bound starts the first character left out; step
  // back over at most three continuation bytes to the start of that
  // character. Ill-formed runs of continuation bytes are cut where the
  // step-back ends.
  std::size_t cut = kBodyExcerptBytes;
  for (int back = 0; back < 3 && cut > 0 && is_continuation(body[cut]); ++back) --cut;
  std::string out(body.substr(0, cut));
  out.append(kEllipsis);
  return out;
}

}  // namespace orv
