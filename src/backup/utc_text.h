// Moments as the backup's folder and file names write them, in UTC.
#pragma once

#include <cstdint>
#include <string>

namespace orv {

// "2027-01-03" for a moment in ms since the Unix epoch.
std::string utc_date(std::uint64_t wall_ms);

// "2027-01-03 20-15-07": a file name on every file system (no ":").
std::string utc_date_time(std::uint64_t wall_ms);

// "2027-01-03T20:15:07Z", for texts read by people and programs.
std::string utc_iso(std::uint64_t wall_ms);

}  // namespace orv
