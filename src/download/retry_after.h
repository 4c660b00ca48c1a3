// How long a busy server asks to be left alone: the Retry-After of a 429 or
// 503 answer, as whole seconds or as an HTTP date.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orv {

// The wait `value` asks for, in milliseconds, at most `cap_ms`: a number of
// seconds, or a date (the three forms HTTP allows) measured from `now_unix_ms`,
// 0 when it has passed. nullopt when it is neither.
std::optional<std::uint64_t> retry_after_ms(std::string_view value, std::uint64_t now_unix_ms,
                                            std::uint64_t cap_ms);

// The moment an HTTP date names, in milliseconds since the Unix epoch:
// "Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT" or
// "Sun Nov  6 08:49:37 1994". nullopt when it is none of them.
std::optional<std::uint64_t> http_date_ms(std::string_view text);

}  // namespace orv
