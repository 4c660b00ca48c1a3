/*
 * Moves the session between the authentication area and its file. Loading, saving and removing all
 * hold one writer lock for their whole run, and the area is locked only briefly inside it. That
 * order, writer first and area second, must hold everywhere: a caller that saves while holding the
 * area could deadlock.
 */
#include "auth/credential_file.h"

#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "json/json_reader.h"
#include "runtime/file_io.h"
#include "runtime/file_reports.h"
#include "runtime/home_dir.h"

namespace orv {
namespace {

constexpr mode_t kOwnerOnly = 0600;

// One writer (or remover) at a time; the snapshot is taken under it so the
// file always ends with the newest session.
std::mutex& credential_writer_lock() {
  static std::mutex lock;
  return lock;
}

// Guarded by the writer lock.
FileReports& credential_file_reports() {
  static FileReports reports("credential file");
  return reports;
}

// Runs under the area's lock, so the five fields are copied as one consistent set.
AuthData snapshot_auth_data(const AuthState& auth) {
  AuthData data;
  data.provider = auth.provider;
  data.session_id = auth.session_id;
  data.user_profile = auth.user_profile;
  data.studio_info = auth.studio_info;
  data.admin_unlocked = auth.admin_unlocked;
  return data;  // the service's tokens are never stored
}

// Overwrites all five fields, also with absent values, so nothing of an earlier session is mixed
// with the loaded one.
void install(AuthState& auth, AuthData&& data) {
  auth.provider = std::move(data.provider);
  auth.session_id = std::move(data.session_id);
  auth.user_profile = std::move(data.user_profile);
  auth.studio_info = std::move(data.studio_info);
  auth.admin_unlocked = data.admin_unlocked;
}

}  // namespace

void load_tokens(AppState& state, const CorePaths& paths, Log& log) {
  std::lock_guard writer(credential_writer_lock());
  const std::filesystem::path& path = paths.credential_file;
  Result<std::string> text = read_whole_file(path);
  if (!text) {
    // A missing file ends the load silently, as on a first start; any other read failure is
    // reported.
    if (!is_missing(path)) credential_file_reports().unreadable(log, path, text.error());
    return;
  }
  // The reader's message may quote the file, session id included: the report
  // names no part of it.
  Result<AuthData> data = parse_json<AuthData>(*text);
  if (!data) {
    credential_file_reports().unreadable(log, path, "its content is not a credential file");
    return;
  }
  state.auth.with([&](AuthState& auth) { install(auth, std::move(*data)); });
}

void save_tokens(AppState& state, const CorePaths& paths, Log& log) {
  std::lock_guard writer(credential_writer_lock());
  const std::filesystem::path& path = paths.credential_file;
  // Asked before the snapshot is taken: on a refusal the save ends here with nothing written.
  if (!credential_file_reports().may_replace(log, path)) return;
  AuthData data = state.auth.with([](AuthState& auth) { return snapshot_auth_data(auth); });
  const std::string text = to_pretty_text(to_json(data));
  if (Status written = write_file_atomically(path, text, kOwnerOnly); !written) {
    credential_file_reports().save_failed(log, path, written.error());
    return;
  }
  credential_file_reports().saved();
}

void delete_tokens(const CorePaths& paths, Log& log) {
  // Waits for a save in progress, which could otherwise put the file back after the removal. A
  // save that follows writes whatever the area holds then, so callers clear the area first.
  std::lock_guard writer(credential_writer_lock());
  const std::filesystem::path& path = paths.credential_file;
  std::error_code error;
  // With an error_code the call does not throw, and a missing file sets no error.
  std::filesystem::remove(path, error);
  if (error) {
    log.warning("cannot remove the credential file " + path_to_text(path) + " (" + error.message() +
                ")");
  }
}

}  // namespace orv
