#include "shell/cli/verify_run.h"

#include "json/json_text.h"
#include "shell/cli/command_call.h"
#include "shell/cli/job_plan.h"

namespace orv::cli {

namespace {

using nlohmann::json;

FailedFile finding_of(const json& entry, const std::string& kind) {
  if (entry.is_string()) return {entry.get<std::string>(), kind};
  if (entry.is_object()) {
    const json path = entry.value("path", json());
    const json error = entry.value("error", json());
    return {path.is_string() ? path.get<std::string>() : dump_compact(entry),
            error.is_string() ? error.get<std::string>() : kind};
  }
  return {dump_compact(entry), kind};
}

}  // namespace

const char* verify_command_of(CliMode mode) {
  return mode == CliMode::repair ? "repair_backup" : "verify_backup";
}

std::vector<FailedFile> findings_of(const json& answer) {
  std::vector<FailedFile> files;
  if (!answer.is_object()) return files;
  for (const char* kind : {"missing", "differ", "failed", "unrepaired"}) {
    auto it = answer.find(kind);
    if (it == answer.end() || !it->is_array()) continue;
    for (const json& entry : *it) files.push_back(finding_of(entry, kind));
  }
  return files;
}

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
  Result<json> answer = call_command(
      table, ctx, command, {{"studioId", plan->studio_id}, {"downloadPath", plan->folder}});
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
