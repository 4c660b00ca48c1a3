/*
 * Judges one catalog entry from what stands on disk and, separately, from the headers of a HEAD
 * answer.
 */
#include "backup/entry_check.h"

#include "download/transfer_resume.h"

namespace orv {

std::string_view state_name(EntryState state) {
  switch (state) {
    case EntryState::in_backup:
      return "in_backup";
    case EntryState::missing:
      return "missing";
    case EntryState::different_size:
      return "different_size";
    case EntryState::partial:
      return "partial";
    case EntryState::changed:
      return "changed";
    case EntryState::not_checked:
      return "not_checked";
  }
  return "missing";
}

EntryState compare_with_disk(std::uint64_t catalog_size, const DiskLook& look) {
  // A file at the final path decides alone, whatever part lies beside it: for a catalog size of
  // 100, a 90-byte file is different_size.
  if (look.file) {
    return catalog_size == 0 || look.size == catalog_size ? EntryState::in_backup
                                                          : EntryState::different_size;
  }
  return look.part ? EntryState::partial : EntryState::missing;
}

bool changed_on_service(const HttpResponse& head, const std::string& kept, std::uint64_t size) {
  // Length counts only when both sides know one; if they agree or one is unknown, the validator
  // decides.
  if (size != 0 && head.content_length && *head.content_length != size) return true;
  return validator_contradicted(head, kept);
}

}  // namespace orv
