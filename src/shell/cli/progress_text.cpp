/*
 * Turns the figures of a backup into text and measures its speed. progress_line puts a bar before
 * the figures, which are built from the byte, duration and time-left helpers, and gives up the bar
 * when the width is too small. Only SpeedMeter keeps state between calls; the rest depends on its
 * arguments alone.
 */
#include "shell/cli/progress_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orv::cli {

namespace {

constexpr std::size_t kWidestBar = 30;
constexpr std::size_t kNarrowestBar = 5;

std::string fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string bar(std::uint64_t done, std::uint64_t total, std::size_t cells) {
  // A total of 0 counts as full, which avoids the division. The cap at 1 keeps `filled` within
  // `cells`, as the unsigned subtraction below would wrap. Cells are rounded down: 1 of 4 over 10
  // cells is 2.5, so 2 are filled.
  const double part = total == 0 ? 1.0 : std::min(1.0, static_cast<double>(done) / total);
  const auto filled = static_cast<std::size_t>(std::floor(part * static_cast<double>(cells)));
  return "[" + std::string(filled, '#') + std::string(cells - filled, '-') + "]";
}

std::string figures_text(const ProgressFigures& f) {
  std::string text = std::to_string(f.files_done) + "/" + std::to_string(f.files_total) + " files";
  if (f.files_failed > 0) text += " (" + std::to_string(f.files_failed) + " failed)";
  text += "  " + format_bytes(f.bytes_done) + " / " + format_bytes(f.bytes_total);
  if (f.bytes_per_second > 0) {
    text += "  " + format_bytes(static_cast<std::uint64_t>(f.bytes_per_second)) + "/s";
  }
  if (auto left = time_left(f)) text += "  " + format_duration(*left) + " left";
  return text;
}

}  // namespace

std::string format_bytes(std::uint64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + " B";
  const char* units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
  double value = static_cast<double>(bytes) / 1000.0;
  std::size_t unit = 0;
  // The limit is 999.95 and not 1000 because one decimal is printed: 999950 bytes would read
  // "1000.0 kB" and becomes "1.0 MB" instead.
  while (value >= 999.95 && unit + 1 < std::size(units)) {
    value /= 1000.0;
    ++unit;
  }
  return fixed(value, 1) + " " + units[unit];
}

std::string format_duration(std::uint64_t seconds) {
  // 3723 seconds give 1 hour, 62 % 60 = 2 minutes and 3 seconds: "1:02:03".
  const std::uint64_t hours = seconds / 3600;
  const std::uint64_t minutes = seconds / 60 % 60;
  const std::uint64_t secs = seconds % 60;
  char text[48];
  if (hours > 0) {
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(hours),
                  static_cast<unsigned long long>(minutes), static_cast<unsigned long long>(secs));
  } else {
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(minutes),
                  static_cast<unsigned long long>(secs));
  }
  return text;
}

std::optional<std::uint64_t> time_left(const ProgressFigures& f) {
  // Also keeps the unsigned subtraction below from wrapping when more bytes came than were
  // expected.
  if (f.bytes_per_second <= 0 || f.bytes_done >= f.bytes_total) return std::nullopt;
  const double rest = static_cast<double>(f.bytes_total - f.bytes_done);
  // Rounded up, so unfinished work never shows 0 seconds: 1000 bytes at 300 a second are 3.33,
  // shown as 4.
  return static_cast<std::uint64_t>(std::ceil(rest / f.bytes_per_second));
}

std::string progress_line(const ProgressFigures& f, std::size_t width) {
  std::string text = figures_text(f);
  // The text is plain ASCII, so bytes equal columns and the cut cannot split a character.
  if (text.size() > width) return text.substr(0, width);
  const std::size_t room = width - text.size();
  // Two brackets and two spaces around the cells.
  if (room < kNarrowestBar + 4) return text;
  // At width 79, a text of 65 leaves room 14 and 10 cells, one of 40 leaves 39 and the full 30,
  // and one of 71 leaves 8, too few for a bar.
  const std::size_t cells = std::min(kWidestBar, room - 4);
  return bar(f.bytes_total == 0 ? f.files_done : f.bytes_done,
             f.bytes_total == 0 ? f.files_total : f.bytes_total, cells) +
         "  " + text;
}

std::string summary_line(const ProgressFigures& f) {
  // A job with no files and no failures counts as complete.
  if (f.files_failed == 0 && f.files_done >= f.files_total) {
    return "Backup complete: " + std::to_string(f.files_done) + " files in the backup.";
  }
  return "Backup incomplete: " + std::to_string(f.files_done) + " of " +
         std::to_string(f.files_total) + " files in the backup, " + std::to_string(f.files_failed) +
         " failed.";
}

// With a 5000 ms window and samples at 0, 4000 and 6000 ms, the first is dropped at 6000. If bytes
// went from 8000 to 12000 between the other two, the speed is 4000 * 1000 / 2000 = 2000 a second.
// Two samples are kept however old, so updates rarer than the window still give a speed.
double SpeedMeter::add(std::uint64_t now_ms, std::uint64_t bytes) {
  samples_.push_back({now_ms, bytes});
  while (samples_.size() > 2 && now_ms - samples_.front().at_ms > window_ms_) samples_.pop_front();
  const Sample& first = samples_.front();
  // The first sample has nothing to compare with, and a byte count that fell would wrap; both give
  // 0.
  if (now_ms <= first.at_ms || bytes < first.bytes) return 0;
  return static_cast<double>(bytes - first.bytes) * 1000.0 /
         static_cast<double>(now_ms - first.at_ms);
}

}  // namespace orv::cli
