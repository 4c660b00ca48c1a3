#include "shell/cli/verify_run.h"

#include <chrono>
#include <thread>

#include "json/json_text.h"
#include "shell/cli/command_call.h"
#include "shell/cli/job_plan.h"

namespace orv::cli {

namespace {

using nlohmann::json;

// The lists of a verification that say a file is not in the backup as the
// service holds it, with the words the terminal shows for each. Files the
// catalog no longer names are kept and fail nothing; so do files that could
// not be asked about.
constexpr std::pair<const char*, const char*> kFindings[] = {
    {"missing", "missing"},
    {"different_size", "a different size"},
    {"partial", "only partly downloaded"},
    {"changed", "changed on the service"},
};

constexpr std::chrono::milliseconds kPollEvery{200};

// Waits for the repair's job: nothing queued or in transfer.
Status wait_for_job(const CommandTable& table, const CoreContext& ctx) {
  for (;;) {
    Result<json> status = call_command(table, ctx, "get_queue_status");
    if (!status) return fail("cannot read the queue: " + status.error());
    if ((*status)["queued"] == 0 && (*status)["active"] == 0) return ok_status();
    std::this_thread::sleep_for(kPollEvery);
  }
}

}  // namespace

const char* verify_command_of(CliMode mode) {
  return mode == CliMode::repair ? "repair_backup" : "verify_backup";
}

std::vector<FailedFile> findings_of(const json& answer) {
  std::vector<FailedFile> files;
  if (!answer.is_object()) return files;
  for (const auto& [list, words] : kFindings) {
    auto it = answer.find(list);
    if (it == answer.end() || !it->is_array()) continue;
    for (const json& entry : *it) {
      const json path = entry.is_object() ? entry.value("path", json()) : json();
      files.push_back({path.is_string() ? path.get<std::string>() : dump_compact(entry), words});
    }
  }
  return files;
}

// --verify verifies; --verify --repair repairs, waits for the repair's job,
// and verifies again, so the outcome is what the backup holds afterwards.
RunOutcome run_verify(const CommandTable& table, const CoreContext& ctx, const CliArgs& args) {
  RunOutcome outcome;
  const std::string command = verify_command_of(args.mode);
  if (!has_command(command)) {
    outcome.problem = "this version of the app cannot " +
                      std::string(args.mode == CliMode::repair ? "repair" : "verify") + " a backup";
    return outcome;
  }
  Result<JobPlan> plan = plan_job(table, ctx, args);
  if (!plan) {
    outcome.problem = plan.error();
    return outcome;
  }
  use_run_folder(ctx, *plan);
  Result<json> answer = call_command(table, ctx, command);
  if (answer && args.mode == CliMode::repair) {
    if (Status done = wait_for_job(table, ctx); !done) {
      answer = fail(done.error());
    } else {
      use_run_folder(ctx, *plan);
      answer = call_command(table, ctx, "verify_backup");
    }
  }
  put_back_saved_folder(ctx, args, *plan);
  if (!answer) {
    outcome.problem = answer.error();
    return outcome;
  }
  outcome.report = answer->dump(2);
  outcome.failed = findings_of(*answer);
  outcome.exit_status = outcome.failed.empty() ? kAllInBackup : kSomeFailed;
  return outcome;
}

}  // namespace orv::cli
