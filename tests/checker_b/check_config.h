// Which seeds the whole-job checker runs, on which file systems, and how
// many at once; from the environment, so a failing seed is replayed with one
// command and the long form is a number away.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace orv::check {

// Where a seed's download folder lives: the disk's file system (with user
// extended attributes) or a ramfs mounted for the run (without them).
enum class FileSystem { disk, ramfs };
const char* name_of(FileSystem fs);
inline void PrintTo(FileSystem fs, std::ostream* out) {
  *out << name_of(fs);
}

struct CheckConfig {
  // ORV_CHECK_SEED (one), or 1..ORV_CHECK_SEEDS; each ORV_CHECK_REPEAT
  // times (a seed replays its studio, faults and kill moments, but what the
  // hosts do between them depends on timing).
  std::vector<std::uint64_t> seeds;
  bool disk = true;  // ORV_CHECK_FS=disk or ramfs: that one alone
  bool ramfs = true;
  unsigned workers = 1;  // ORV_CHECK_JOBS: seeds run at once
  // ORV_CHECK_KEEP=1: the folders of the seeds stay (on the disk; a ramfs
  // goes with its mount), and where they are is printed.
  bool keep = false;
  bool verbose = false;  // ORV_CHECK_VERBOSE=1: what every seed ran, failed or not
};

// The suite's short form runs 200 seeds on each file system.
CheckConfig check_config();

// The one line that runs `seed` again on `fs`.
std::string reproduction(std::uint64_t seed, FileSystem fs);

}  // namespace orv::check
