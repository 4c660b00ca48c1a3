/*
 * Runs a verification, passes each entry to a receipt writer as it becomes known, and answers with
 * the findings as JSON text built piece by piece. The folder callback creates the writer and the
 * entry callback uses it, so this relies on run_verification's order: folder first, entries after.
 */
#include "backup/verify_backup.h"

#include <memory>

#include "backup/receipt.h"
#include "backup/receipt_event.h"
#include "backup/verify.h"
#include "json/json_codec.h"
#include "orv/build_settings.h"

namespace orv {
namespace {

ReceiptEntry receipt_entry_of(const CheckedEntry& entry) {
  ReceiptEntry out;
  out.path = entry.path;
  // An entry without a state has no catalog size, so the size on disk is used: a leftover of 700
  // bytes is written as 700.
  out.size = entry.state ? entry.size : entry.local_size.value_or(0);
  out.state = entry.state ? std::string(state_name(*entry.state)) : "no_longer_on_service";
  out.reason = entry.reason;
  out.completed_s = entry.modified_s;
  return out;
}

}  // namespace

Result<JsonText> verify_backup(const CoreContext& ctx, const DownloadOptions& options) {
  std::unique_ptr<ReceiptWriter> receipt;
  Result<VerifyOutcome> outcome = run_verification(
      ctx, options, [&](const CheckedEntry& entry) { receipt->add(receipt_entry_of(entry)); },
      [&](const std::string& studio_folder) {
        receipt =
            std::make_unique<ReceiptWriter>(studio_folder, ctx.clock->wall_ms(), "verification");
      });
  // Past this point the writer exists, since run_verification succeeds only after calling the
  // folder callback.
  if (!outcome) return fail(outcome.error());
  std::string answer = "{\"studioId\":" + std::to_string(outcome->studio_id) + ",";
  answer += "\"downloadFolder\":";
  json_detail::append_string_text(answer, outcome->root);
  answer.push_back(',');
  // Leaves a trailing comma, which the receipt field needs and the failure branch takes off.
  append_report_fields(answer, outcome->report);
  ReceiptSummary summary;
  summary.studio_id = outcome->studio_id;
  summary.download_folder = outcome->root;
  summary.started_ms = outcome->started_ms;
  summary.ended_ms = outcome->ended_ms;
  summary.version = build::kVersion;
  Result<std::string> written = receipt->finish(std::move(summary));
  // A receipt that cannot be written costs only its field and the event; the findings are still
  // answered.
  if (written) {
    answer += "\"receipt\":";
    json_detail::append_string_text(answer, *written);
    emit_receipt(*ctx.shell, "verification", *written);
  } else {
    answer.pop_back();  // the last field's comma
    ctx.log->warning("the verification's receipt could not be written: " + written.error());
  }
  answer.push_back('}');
  return JsonText{std::move(answer)};
}

}  // namespace orv
