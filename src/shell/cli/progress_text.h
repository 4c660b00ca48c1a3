// The texts of a backup's progress: pure functions of the figures, so the
// terminal bar and the plain lines are tested without a terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace orv::cli {

struct ProgressFigures {
  std::uint64_t files_done = 0;  // in the backup: downloaded or already there
  std::uint64_t files_failed = 0;
  std::uint64_t files_total = 0;
  std::uint64_t bytes_done = 0;  // this job's bytes, files in transfer included
  std::uint64_t bytes_total = 0;
  double bytes_per_second = 0;
};

// "0 B", "999 B", "1.5 kB", "12.0 MB", "3.3 GB" (powers of 1000).
std::string format_bytes(std::uint64_t bytes);
// "0:05", "12:34", "1:02:03".
std::string format_duration(std::uint64_t seconds);
// Seconds until the rest has come at the speed; nullopt without a speed.
std::optional<std::uint64_t> time_left(const ProgressFigures& figures);

// One line at most `width` columns wide:
// "[#####-----]  3/10 files  1.2 MB / 4.0 MB  512.0 kB/s  0:06 left".
// The bar fills by bytes, or by files while no byte count is known.
// The bar shrinks first; below its smallest the figures alone.
std::string progress_line(const ProgressFigures& figures, std::size_t width);

// The closing line: "Backup complete: 10 files in the backup." or
// "Backup incomplete: 8 of 10 files in the backup, 2 failed."
std::string summary_line(const ProgressFigures& figures);

// The speed over the last few seconds, from samples of the bytes so far.
class SpeedMeter {
 public:
  explicit SpeedMeter(std::uint64_t window_ms = 5000) : window_ms_(window_ms) {}
  // Bytes per second between the oldest sample in the window and this one.
  double add(std::uint64_t now_ms, std::uint64_t bytes);

 private:
  struct Sample {
    std::uint64_t at_ms;
    std::uint64_t bytes;
  };
  std::uint64_t window_ms_;
  std::deque<Sample> samples_;
};

}  // namespace orv::cli
