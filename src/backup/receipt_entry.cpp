/*
 * Turns the state names used in receipts into words for a reader.
 */
#include "backup/receipt_entry.h"

namespace orv {

std::string_view state_words(std::string_view state) {
  if (state == "in_backup") return "In the backup";
  if (state == "skipped") return "Skipped, already there";
  if (state == "failed") return "Failed";
  if (state == "changed") return "Changed on the service";
  if (state == "missing") return "Missing";
  if (state == "different_size") return "Different size";
  if (state == "partial") return "Partial";
  if (state == "not_checked") return "Not checked";
  if (state == "no_longer_on_service") return "No longer on the service";
  // An unknown state comes back unchanged, as a view of the caller's text that is valid only as
  // long as that text.
  return state;
}

}  // namespace orv
