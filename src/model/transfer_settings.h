// The two settings of the transfers that the user sets in the page and that
// last across restarts: how many files are in transfer at once and the
// bandwidth limit all of them share. They belong to the user, not to a
// studio: a studio switch or a cleared queue keeps them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "json/json_fields.h"

namespace orv {

inline constexpr std::size_t kMinConcurrent = 1;
inline constexpr std::size_t kMaxConcurrent = 8;
inline constexpr std::size_t kDefaultConcurrent = 4;

struct TransferSettings {
  std::uint64_t max_concurrent = kDefaultConcurrent;
  std::uint64_t bandwidth_limit = 0;  // whole megabits per second, 0 = unlimited
};

// A count as the queue may use it: within kMinConcurrent..kMaxConcurrent.
std::size_t clamp_concurrency(std::uint64_t count);

void describe_json(JsonFields<TransferSettings>& f);

// The file's text: indented JSON with both keys.
std::string transfer_settings_text(const TransferSettings& settings);

// Reads the file's text strictly; a count outside the range is clamped.
Result<TransferSettings> parse_transfer_settings(std::string_view text);

}  // namespace orv
