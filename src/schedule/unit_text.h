// The systemd user units of an unattended backup: a service that runs the
// app's --backup and a timer that starts it daily or weekly. Pure text
// rules; writing them is unit_files.h's business.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orv {

enum class BackupSchedule { never, daily, weekly };

// "never", "daily", "weekly".
std::string_view schedule_name(BackupSchedule schedule);
std::optional<BackupSchedule> schedule_named(std::string_view name);

inline constexpr const char* kBackupServiceName = "orvelle-media-downloader-backup.service";
inline constexpr const char* kBackupTimerName = "orvelle-media-downloader-backup.timer";

// The program's path as the first word of a unit's ExecStart=: in double
// quotes (for spaces) with "%" doubled, so no specifier is expanded. "$"
// stays: systemd substitutes variables in the arguments, never in the
// program's path. systemd refuses a program path with a quote, a backslash
// or a control character however it is written: that is a failure here.
Result<std::string> systemd_quoted_path(std::string_view path);

// The service: runs `executable` (an absolute path) with --backup once.
Result<std::string> backup_service_text(std::string_view executable);
// The timer for `schedule` (daily or weekly); a run missed while the machine
// was off happens at the next boot.
std::string backup_timer_text(BackupSchedule schedule);

// The schedule a timer's text asks for (its OnCalendar=); nullopt when it is
// none of ours.
std::optional<BackupSchedule> schedule_of_timer(std::string_view timer_text);

}  // namespace orv
