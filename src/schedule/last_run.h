// The record an unattended backup leaves when it ends: when, how (its exit
// status) and with how many files, so the window can show the last run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "runtime/core_paths.h"

namespace orv {

struct LastRun {
  std::uint64_t finished_at_ms = 0;  // since the Unix epoch
  int exit_status = 0;               // 0 all in the backup, 1 some failed, 2 could not run
  std::uint64_t completed = 0;
  std::uint64_t failed = 0;
  std::uint64_t total = 0;
  std::string problem;  // why it could not run; "" otherwise
  bool operator==(const LastRun&) const = default;
};

nlohmann::ordered_json to_json(const LastRun& run);
// Strict: every key present with its type; the reason otherwise.
Result<LastRun> last_run_from_json(const nlohmann::json& value);

// "<state folder>/last-backup.json".
std::filesystem::path last_run_file(const CorePaths& paths);

// Replaces the record whole, so a crash leaves the previous one.
Status write_last_run(const CorePaths& paths, const LastRun& run);
// nullopt when no run has left a record, or it cannot be read.
std::optional<LastRun> read_last_run(const CorePaths& paths);

}  // namespace orv
