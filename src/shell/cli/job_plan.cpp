/*
 * Settles the studio and folder of a run with two commands in a fixed order: the session is
 * checked first, then the studio is opened, and that answer holds its saved folder. Two helpers
 * then set the run's folder in the shared download area and put the saved one back.
 */
#include "shell/cli/job_plan.h"

#include "shell/cli/command_call.h"

namespace orv::cli {

namespace {

using nlohmann::json;

// The page's own default, for a studio that never had a folder chosen.
constexpr const char* kDefaultFolder = "~/Downloads/Orvelle";

}  // namespace

Result<JobPlan> plan_job(const CommandTable& table, const CoreContext& ctx, const CliArgs& args) {
  Result<json> auth = call_command(table, ctx, "auth_get_state");
  if (!auth) return fail("cannot read the saved session: " + auth.error());
  // A missing key reads as null, which is not true either, so it counts as not signed in.
  if ((*auth)["authenticated"] != true) {
    return fail("not signed in: open the window and sign in first");
  }
  JobPlan plan;
  const json& studio = (*auth)["studio"];
  if (args.studio_id) {
    // The given studio wins over the linked one, but the session check above still applies.
    plan.studio_id = *args.studio_id;
  } else if (studio.is_object() && studio.contains("id") && studio["id"].is_number_unsigned()) {
    plan.studio_id = studio["id"].get<std::uint64_t>();
  } else {
    return fail("no studio is linked to this account (give one with --studio ID)");
  }
  Result<json> status = call_command(table, ctx, "switch_studio", {{"studioId", plan.studio_id}});
  if (!status) return fail("cannot open the studio's queue: " + status.error());
  if (status->contains("downloadPath") && (*status)["downloadPath"].is_string()) {
    plan.saved_folder = (*status)["downloadPath"].get<std::string>();
  }
  // The first one present wins: --folder, then the saved folder, then the default. The saved
  // folder stays apart in the plan, so it can be put back.
  plan.folder = args.folder.value_or(plan.saved_folder.value_or(kDefaultFolder));
  return plan;
}

void use_run_folder(const CoreContext& ctx, const JobPlan& plan) {
  ctx.state->download_area.with(
      [&](DownloadManagerState& area) { area.download_path = plan.folder; });
}

void put_back_saved_folder(const CoreContext& ctx, const CliArgs& args, const JobPlan& plan) {
  if (!args.folder) return;
  // A studio that had no saved folder gets the unset value back, not the run's folder.
  ctx.state->download_area.with(
      [&](DownloadManagerState& area) { area.download_path = plan.saved_folder; });
}

}  // namespace orv::cli
