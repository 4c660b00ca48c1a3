// The credential file reader on arbitrary bytes: it either fails with a
// message or gives an AuthData that survives a save and a load unchanged.
#include "fuzz_check.h"
#include "json/json_reader.h"
#include "model/auth_records.h"
#include "round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orv::Result<orv::AuthData> auth = orv::parse_json<orv::AuthData>(orv::fuzz::as_text(data, size));
  if (!auth) {
    ORV_FUZZ_CHECK(!auth.error().empty());
    return 0;
  }
  orv::fuzz::check_round_trip(*auth);
  return 0;
}
