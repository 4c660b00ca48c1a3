/*
 * Writes a receipt as JSON text in three pieces that form one valid object only when joined as
 * head, entries, tail. The head leaves the object and its entries array open, and the tail closes
 * both.
 */
#include "backup/receipt_json.h"

#include <nlohmann/json.hpp>

#include "backup/utc_text.h"
#include "json/json_text.h"

namespace orv {

std::string receipt_json_head(std::string_view kind) {
  nlohmann::ordered_json head;
  head["receipt"] = 1;
  head["kind"] = kind;
  std::string text = JsonText::of(head).text;
  text.pop_back();  // the closing brace: the entries follow
  return text + ",\n\"entries\": [\n";
}

std::string receipt_json_entry(const ReceiptEntry& entry, bool first) {
  nlohmann::ordered_json line;
  line["path"] = entry.path;
  line["size"] = entry.size;
  line["state"] = entry.state;
  if (!entry.reason.empty()) line["reason"] = entry.reason;
  // The key is written even without a time, as null, while an empty reason drops its key.
  line["completed_at"] =
      entry.completed_s
          ? nlohmann::ordered_json(utc_iso(static_cast<std::uint64_t>(*entry.completed_s) * 1000))
          : nlohmann::ordered_json(nullptr);
  // The comma goes before an entry, not after it, so no entry needs to know whether it is the
  // last.
  return (first ? "" : ",\n") + JsonText::of(line).text;
}

std::string receipt_json_tail(const ReceiptSummary& summary) {
  nlohmann::ordered_json out;
  out["studio_id"] = summary.studio_id;
  out["download_folder"] = summary.download_folder;
  out["started_at"] = utc_iso(summary.started_ms);
  out["ended_at"] = utc_iso(summary.ended_ms);
  // An end before the start gives 0, since the unsigned difference would wrap.
  out["duration_s"] =
      summary.ended_ms > summary.started_ms ? (summary.ended_ms - summary.started_ms) / 1000 : 0;
  out["version"] = summary.version;
  out["counts"] = summary.counts;
  out["bytes"] = summary.bytes;
  return "\n],\n\"summary\": " + JsonText::of(out).text + "}\n";
}

}  // namespace orv
