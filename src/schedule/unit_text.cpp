/*
 * Builds the text of the backup's service and timer units, and reads a timer's text back into a
 * schedule. Both directions rest on schedule_name: its words are written after "OnCalendar=", and
 * schedule_named compares against those same words on the way back. A program path that cannot be
 * quoted comes back as a failure instead of a unit text.
 */
#include "schedule/unit_text.h"

namespace orv {

namespace {

constexpr std::string_view kOnCalendar = "OnCalendar=";

}  // namespace

std::string_view schedule_name(BackupSchedule schedule) {
  switch (schedule) {
    case BackupSchedule::daily:
      return "daily";
    case BackupSchedule::weekly:
      return "weekly";
    case BackupSchedule::never:
      break;
  }
  return "never";
}

// The match is exact, so "Daily" or "daily " gives nullopt. A new schedule has to join this list
// as well as the switch above.
std::optional<BackupSchedule> schedule_named(std::string_view name) {
  for (BackupSchedule s : {BackupSchedule::never, BackupSchedule::daily, BackupSchedule::weekly}) {
    if (schedule_name(s) == name) return s;
  }
  return std::nullopt;
}

Result<std::string> systemd_quoted_path(std::string_view path) {
  std::string quoted = "\"";
  for (const char c : path) {
    // Where char is signed, the bytes of a UTF-8 letter are negative and would pass for control
    // characters below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f || c == '"' || c == '\'' || c == '\\') {
      return fail(
          "systemd cannot run a program whose path holds a quote, a backslash or a "
          "control character: " +
          std::string(path));
    }
    quoted += c;
    // "/opt/50%/app" comes out as "/opt/50%%/app" within the quotes.
    if (c == '%') quoted += '%';
  }
  return quoted + "\"";
}

Result<std::string> backup_service_text(std::string_view executable) {
  Result<std::string> program = systemd_quoted_path(executable);
  if (!program) return fail(program.error());
  return "[Unit]\n"
         "Description=Orvelle Media Downloader: back up the studio\n"
         "\n"
         "[Service]\n"
         "Type=oneshot\n"
         "ExecStart=" +
         *program +
         " --backup\n"
         // A backup is background work: it yields to what the user does.
         "Nice=10\n"
         "IOSchedulingClass=idle\n";
}

std::string backup_timer_text(BackupSchedule schedule) {
  return "[Unit]\n"
         "Description=Orvelle Media Downloader: " +
         std::string(schedule_name(schedule)) +
         " backup\n"
         "\n"
         "[Timer]\n" +
         std::string(kOnCalendar) + std::string(schedule_name(schedule)) +
         "\n"
         "Persistent=true\n"
         "RandomizedDelaySec=10min\n"
         "\n"
         "[Install]\n"
         "WantedBy=timers.target\n";
}

std::optional<BackupSchedule> schedule_of_timer(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // A last line without a newline is still read; `at` then passes the end and the loop stops.
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    if (line.starts_with(kOnCalendar)) {
      auto schedule = schedule_named(line.substr(kOnCalendar.size()));
      // "never" is a name schedule_named knows, but a timer holding it counts as none of ours,
      // just like "hourly".
      if (schedule == BackupSchedule::never) return std::nullopt;
      return schedule;
    }
    at = end + 1;
  }
  return std::nullopt;
}

}  // namespace orv
