/*
 * Turns the user's transfer settings into JSON text and back. Reading starts from the defaults,
 * and the count is clamped only after a successful parse; writing puts out the values as they
 * stand.
 */
#include "model/transfer_settings.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "json/json_reader.h"

namespace orv {

// Clamps before narrowing, so a huge count cannot wrap in a smaller size_t: 0 gives 1, 20 gives 8.
std::size_t clamp_concurrency(std::uint64_t count) {
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(count, kMinConcurrent, kMaxConcurrent));
}

void describe_json(JsonFields<TransferSettings>& f) {
  f.defaulted("max_concurrent", &TransferSettings::max_concurrent);
  f.defaulted("bandwidth_limit_mbps", &TransferSettings::bandwidth_limit);
}

std::string transfer_settings_text(const TransferSettings& settings) {
  nlohmann::ordered_json j;
  j["max_concurrent"] = settings.max_concurrent;
  j["bandwidth_limit_mbps"] = settings.bandwidth_limit;
  return to_pretty_text(j);
}

Result<TransferSettings> parse_transfer_settings(std::string_view text) {
  TransferSettings settings;
  if (Status read = parse_json_into(text, settings); !read) return fail(read.error());
  settings.max_concurrent = clamp_concurrency(settings.max_concurrent);
  return settings;
}

}  // namespace orv
