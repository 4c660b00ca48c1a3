// The commands behind "Back up automatically": the timer's schedule, whether
// systemd's user manager runs it, and how the last unattended run ended.
#pragma once

#include "base/result.h"
#include "context/core_context.h"
#include "json/json_text.h"
#include "schedule/unit_text.h"

namespace orv {

// {"schedule", "enabled", "problem", "lastRun"}: the schedule the unit files
// on disk ask for; whether systemd has the timer enabled (null for never);
// why it does not (null when it does); the last run's record or null.
JsonText get_backup_schedule(const CoreContext& ctx);

// Writes the units and enables the timer with `systemctl --user`, or disables
// it and removes them, then answers as get_backup_schedule. The files are
// written even where systemctl or the user manager is missing: "problem"
// then says that nothing runs them. Fails only when the files cannot be
// written or removed.
Result<JsonText> set_backup_schedule(const CoreContext& ctx, BackupSchedule schedule);

}  // namespace orv
