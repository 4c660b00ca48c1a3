// What a verification finds for one catalog entry: pure rules over what
// stands on disk and what the service answers now.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_types.h"

namespace orv {

enum class EntryState {
  in_backup,       // the file is there at the catalog's size
  missing,         // no file (or a folder) at its path
  different_size,  // a file of another size than the catalog's
  partial,         // no file, but a ".part" of an unfinished transfer
  changed,         // the service's file is no longer the one downloaded
  not_checked,     // in the backup by size; the service could not be asked
};

// "in_backup", "missing", ... as the answers and receipts name them.
std::string_view state_name(EntryState state);

// What stands at the entry's final path and its ".part".
struct DiskLook {
  bool file = false;  // a regular file (links followed)
  std::uint64_t size = 0;
  bool part = false;  // a regular file at the path + ".part"
  std::uint64_t part_size = 0;
};

// The entry's state from the disk alone. A catalog size of 0 means none is
// known: any file counts.
EntryState compare_with_disk(std::uint64_t catalog_size, const DiskLook& look);

// Whether the service's answer to a HEAD shows another file than the one
// downloaded with `kept` (its strong ETag or its Last-Modified): the same
// kind of validator, different, or another length than `size` (0: none
// known).
bool changed_on_service(const HttpResponse& head, const std::string& kept, std::uint64_t size);

}  // namespace orv
