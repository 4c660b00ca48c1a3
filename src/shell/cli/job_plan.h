// What a run works on: the signed-in session's studio (or --studio) and the
// studio's saved folder (or --folder), with the studio's queue loaded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "commands/command_table.h"
#include "shell/cli/cli_args.h"

namespace orv::cli {

struct JobPlan {
  std::uint64_t studio_id = 0;
  std::string folder;
  std::optional<std::string> saved_folder;  // the studio's, put back after the run
};

// Checks the saved session with the service and switches to the studio. A
// failure is the sentence saying why the run cannot go on.
Result<JobPlan> plan_job(const CommandTable& table, const CoreContext& ctx, const CliArgs& args);

// The verification and the repair look at the area's folder: the run's stands
// in while they run (a job is given it as its own argument).
void use_run_folder(const CoreContext& ctx, const JobPlan& plan);

// A folder given for this run only (--folder) leaves the studio's own in
// place for the window and the next run; the items keep their own paths.
void put_back_saved_folder(const CoreContext& ctx, const CliArgs& args, const JobPlan& plan);

}  // namespace orv::cli
