// A receipt's JSON form, written in pieces as the entries come:
//
//   {"receipt": 1, "kind": "job", "entries": [
//     {"path": "...", "size": N, "state": "failed", "reason": "...",
//      "completed_at": "2027-01-03T20:15:07Z" | null}, ...],
//    "summary": {"studio_id", "download_folder", "started_at", "ended_at",
//                "duration_s", "version", "counts": {state: N}, "bytes"}}
#pragma once

#include <string>

#include "backup/receipt_entry.h"

namespace orv {

std::string receipt_json_head(std::string_view kind);
// The entry's text; `first` leaves out the separator.
std::string receipt_json_entry(const ReceiptEntry& entry, bool first);
std::string receipt_json_tail(const ReceiptSummary& summary);

}  // namespace orv
