/*
 * Repairs a backup in a fixed order: verify, move aside the files to be replaced, then start a job
 * with the same studio, root and options that the verification used. The move comes before the job
 * so that the job finds those names free. Each step adds its fields to the same answer object.
 */
#include "backup/repair.h"

#include "backup/job_receipt.h"
#include "backup/previous_versions.h"
#include "backup/verify.h"
#include "catalog/backup_folders.h"
#include "download/start_download.h"

namespace orv {
namespace {

// Must stay a subset of kToRepair, or files could be moved aside while a count of 0 starts no job
// to fetch them anew.
constexpr EntryState kReplaced[] = {EntryState::different_size, EntryState::changed};
constexpr EntryState kToRepair[] = {EntryState::missing, EntryState::different_size,
                                    EntryState::partial, EntryState::changed};

std::uint64_t to_repair(const VerifyReport& report) {
  std::uint64_t count = 0;
  for (EntryState state : kToRepair) count += report.count(state);
  return count;
}

// Moves every file a new download replaces into "Previous versions".
void keep_replaced(const VerifyOutcome& outcome, std::uint64_t wall_ms,
                   nlohmann::ordered_json& answer) {
  nlohmann::ordered_json kept = nlohmann::ordered_json::array();
  nlohmann::ordered_json not_kept = nlohmann::ordered_json::array();
  for (EntryState state : kReplaced) {
    for (const ListedFile& file : outcome.report.list(state)) {
      const std::string path = outcome.root + "/" + file.path;
      // The files moved in one repair share the same wall_ms, and a failed move does not stop the
      // others.
      Result<std::string> moved = keep_previous_version(outcome.studio_folder, path, wall_ms);
      if (moved) {
        kept.push_back({{"path", file.path}, {"keptAs", relative_to(outcome.root, *moved)}});
      } else {
        not_kept.push_back({{"path", file.path}, {"reason", moved.error()}});
      }
    }
  }
  answer["kept"] = std::move(kept);
  answer["notKept"] = std::move(not_kept);
}

}  // namespace

Result<JsonText> repair_backup(const CoreContext& ctx, const DownloadOptions& options) {
  Result<VerifyOutcome> outcome = run_verification(ctx, options, {});
  if (!outcome) return fail(outcome.error());
  nlohmann::ordered_json answer;
  answer["toRepair"] = to_repair(outcome->report);
  keep_replaced(*outcome, ctx.clock->wall_ms(), answer);
  // With nothing to repair both lists are empty too, and the answer goes out without the job's
  // fields.
  if (answer["toRepair"] == 0) return JsonText::of(answer);
  Result<JsonText> job =
      start_download(ctx, outcome->studio_id, outcome->root, options, receipt_at_job_end(ctx));
  if (!job) return fail(job.error());
  // Merges the job's answer into this one at the top level.
  answer.update(nlohmann::ordered_json::parse(job->text));
  return JsonText::of(answer);
}

}  // namespace orv
