// The part of a service's answer that goes into an error text: enough to
// tell what the service said, never the whole of a large body.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orv {

// Most bytes of a body kept in a message.
inline constexpr std::size_t kBodyExcerptBytes = 1024;

// `body` when it is at most kBodyExcerptBytes long; else its first bytes up
// to that bound, ending before any UTF-8 character that would straddle it,
// followed by "…".
std::string body_excerpt(std::string_view body);

}  // namespace orv
