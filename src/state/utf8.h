// UTF-8 repair for text that comes from outside as raw bytes (file names,
// environment variables).
#pragma once

#include <string>
#include <string_view>

namespace orv {

// `bytes` with every ill-formed sequence replaced by U+FFFD: one replacement
// per maximal ill-formed subpart, as the Unicode standard recommends.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace orv
