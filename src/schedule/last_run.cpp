/*
 * Stores one LastRun as JSON in the state folder and reads it back. Writing goes through to_json
 * and an atomic replacement; reading goes through last_run_from_json, which refuses a record with
 * one bad key as a whole. read_last_run turns an absent file, broken JSON and a refused record
 * alike into nullopt.
 */
#include "schedule/last_run.h"

#include <sys/stat.h>

#include <system_error>

#include "runtime/file_io.h"

namespace orv {

namespace {

constexpr mode_t kPrivateFile = 0600;

}  // namespace

// last_run_from_json looks for these same keys, so a name changed on one side alone makes records
// unreadable.
nlohmann::ordered_json to_json(const LastRun& run) {
  return {{"finished_at_ms", run.finished_at_ms},
          {"exit_status", run.exit_status},
          {"completed", run.completed},
          {"failed", run.failed},
          {"total", run.total},
          {"problem", run.problem}};
}

Result<LastRun> last_run_from_json(const nlohmann::json& value) {
  if (!value.is_object()) return fail("the last run record is not an object");
  const auto count = [&](const char* key, std::uint64_t& field) {
    auto it = value.find(key);
    // The parser stores whole numbers from 0 up as unsigned, so -1, 1.5 and "3" are all refused.
    if (it == value.end() || !it->is_number_unsigned()) return false;
    field = it->get<std::uint64_t>();
    return true;
  };
  LastRun run;
  std::uint64_t status = 0;
  auto problem = value.find("problem");
  // The status is read into 64 bits and limited to 0 to 255, the range of a process exit status,
  // before it is narrowed to int.
  if (!count("finished_at_ms", run.finished_at_ms) || !count("exit_status", status) ||
      status > 255 || !count("completed", run.completed) || !count("failed", run.failed) ||
      !count("total", run.total) || problem == value.end() || !problem->is_string()) {
    return fail("the last run record lacks a key or has one of the wrong type");
  }
  run.exit_status = static_cast<int>(status);
  run.problem = problem->get<std::string>();
  return run;
}

std::filesystem::path last_run_file(const CorePaths& paths) {
  return paths.state_folder / "last-backup.json";
}

Status write_last_run(const CorePaths& paths, const LastRun& run) {
  // A folder that cannot be made shows as a failure of the write below.
  std::error_code ignored;
  std::filesystem::create_directories(paths.state_folder, ignored);
  return write_file_atomically(last_run_file(paths), to_json(run).dump(2) + "\n", kPrivateFile);
}

std::optional<LastRun> read_last_run(const CorePaths& paths) {
  Result<std::string> text = read_whole_file(last_run_file(paths));
  if (!text) return std::nullopt;
  // With exceptions off, broken text gives a discarded value, which is not an object and so is
  // refused by the next call.
  nlohmann::json parsed = nlohmann::json::parse(*text, nullptr, false);
  Result<LastRun> run = last_run_from_json(parsed);
  if (!run) return std::nullopt;
  return *run;
}

}  // namespace orv
