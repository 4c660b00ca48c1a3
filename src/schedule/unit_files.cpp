/*
 * Keeps the systemd service and timer units of the backup in the user's unit folder. The timer
 * file doubles as the stored schedule: read_backup_schedule works it out from that text, with no
 * setting elsewhere. So the service is written before the timer and removed after it, and a
 * failure part-way does not leave a new timer without its service. Nothing here talks to systemd;
 * the caller has to reload it.
 */
#include "schedule/unit_files.h"

#include <system_error>

#include "runtime/file_io.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

constexpr mode_t kUnitFileMode = 0644;

// fs::remove reports no error for a file that is not there, so a removal that stopped half-way can
// be repeated.
Status remove_if_there(const fs::path& path) {
  std::error_code error;
  fs::remove(path, error);
  if (error) return fail("cannot remove " + path.string() + ": " + error.message());
  return ok_status();
}

}  // namespace

// Settings in "~/.config/app" give "~/.config/systemd/user".
fs::path systemd_user_folder(const CorePaths& paths) {
  // The settings folder lies in the configuration home the core resolved.
  return paths.settings_folder.parent_path() / "systemd" / "user";
}

BackupSchedule read_backup_schedule(const CorePaths& paths) {
  Result<std::string> timer = read_whole_file(systemd_user_folder(paths) / kBackupTimerName);
  if (!timer) return BackupSchedule::never;
  // A timer whose text gives no schedule counts as never, the same as no timer at all.
  return schedule_of_timer(*timer).value_or(BackupSchedule::never);
}

Status write_backup_units(const CorePaths& paths, BackupSchedule schedule,
                          const std::string& executable) {
  // Made first, so an executable the service text refuses leaves the disk untouched.
  Result<std::string> service_text = backup_service_text(executable);
  if (!service_text) return fail(service_text.error());
  const fs::path folder = systemd_user_folder(paths);
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail("cannot create " + folder.string() + ": " + error.message());
  Status service = write_file_atomically(folder / kBackupServiceName, *service_text, kUnitFileMode);
  // Stopping here leaves the timer file, and with it the schedule read back, as it was.
  if (!service) return service;
  return write_file_atomically(folder / kBackupTimerName, backup_timer_text(schedule),
                               kUnitFileMode);
}

Status remove_backup_units(const CorePaths& paths) {
  const fs::path folder = systemd_user_folder(paths);
  Status timer = remove_if_there(folder / kBackupTimerName);
  if (!timer) return timer;
  return remove_if_there(folder / kBackupServiceName);
}

Result<std::string> running_executable() {
  std::error_code error;
  // On Linux this link names the program file of the process that reads it.
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (error) return fail("cannot find the running program: " + error.message());
  return exe.string();
}

// Gives the program the timer should start. A running file whose name begins with kApp is used
// itself; otherwise "/opt/x/other" gives the file named kApp in "/opt/x", which is not checked to
// exist.
std::string backup_program_beside(std::string running) {
  constexpr std::string_view kApp = "orvelle-media-downloader";
  // An executable replaced by an upgrade while it runs reads as "<path>
  // (deleted)": the timer runs the new one at the same path.
  constexpr std::string_view kReplaced = " (deleted)";
  // Cut before the name is looked at, so the suffix reaches neither the test nor the returned
  // path.
  if (running.ends_with(kReplaced)) running.resize(running.size() - kReplaced.size());
  const fs::path path(running);
  if (path.filename().string().starts_with(kApp)) return running;
  return (path.parent_path() / kApp).string();
}

}  // namespace orv
