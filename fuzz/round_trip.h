// The readers' promise for the files the core writes itself: whatever reads
// is written and read back to the same record, so a save never turns a good
// file into one the next start rejects or reads differently.
#pragma once

#include "fuzz_check.h"
#include "json/json_reader.h"

namespace orv::fuzz {

template <class T>
void check_round_trip(const T& record) {
  const std::string text = to_pretty_text(to_json(record));
  Result<T> again = parse_json<T>(text);
  ORV_FUZZ_CHECK(again.ok());
  ORV_FUZZ_CHECK(*again == record);
}

}  // namespace orv::fuzz
