// The names of a studio folder's receipts: "Backup receipts/{YYYY-MM-DD
// HH-MM-SS}.json" and ".html" (UTC), "{...} (2)" for a second run within
// the same second, and which to remove so the newest kept remain. Pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

inline constexpr std::size_t kReceiptsKept = 20;

// "2027-01-03 20-15-07", or "2027-01-03 20-15-07 (2)" for `number` 2.
std::string receipt_stem(std::uint64_t wall_ms, unsigned number = 1);

// The stem of a receipt file's name ("….json" or "….html"); nothing for a
// name of any other form.
std::optional<std::string> receipt_stem_of(std::string_view file_name);

// Of the stems found, those beyond the newest `keep` (oldest first).
std::vector<std::string> stems_to_prune(std::vector<std::string> stems,
                                        std::size_t keep = kReceiptsKept);

}  // namespace orv
