// Reading unsigned decimal text the way the service's numbers are written.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orv {

// An optional single leading "+", then one or more digits 0-9 and nothing
// else, with a value that fits in 64 bits; anything else is nullopt.
std::optional<std::uint64_t> parse_decimal_u64(std::string_view text);

}  // namespace orv
