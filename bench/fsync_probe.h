// Counts and times the fsync calls of the benchmark process by the kind of
// file synced, and can skip those of ".part" files to measure what the
// flush of each finished file costs. The product is unchanged: this binary
// defines fsync itself, ahead of the C library's.
//
//   ORV_BENCH_SKIP_PART_FSYNC=1   part files are not synced (bench only)
#pragma once

#include <chrono>
#include <cstdint>

namespace orv::bench {

struct FsyncTotals {
  std::uint64_t calls = 0;
  std::chrono::nanoseconds time{0};
};

struct FsyncReport {
  FsyncTotals part;   // the finished files
  FsyncTotals other;  // state files and their folder
  bool part_skipped = false;
};

FsyncReport fsync_report();

}  // namespace orv::bench
