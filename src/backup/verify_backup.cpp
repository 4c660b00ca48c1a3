#include "backup/verify_backup.h"

#include "backup/verify.h"

namespace orv {

Result<JsonText> verify_backup(const CoreContext& ctx) {
  Result<VerifyOutcome> outcome = run_verification(ctx, {});
  if (!outcome) return fail(outcome.error());
  nlohmann::ordered_json answer;
  answer["studioId"] = outcome->studio_id;
  answer["downloadFolder"] = outcome->root;
  answer.update(to_json(outcome->report));
  return JsonText::of(answer);
}

}  // namespace orv
