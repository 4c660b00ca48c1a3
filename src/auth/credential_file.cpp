#include "auth/credential_file.h"

#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "state/file_io.h"
#include "state/json_reader.h"

namespace orv {
namespace {

constexpr mode_t kOwnerOnly = 0600;

// One writer (or remover) at a time; the snapshot is taken under it so the
// file always ends with the newest session.
std::mutex& credential_writer_lock() {
  static std::mutex lock;
  return lock;
}

AuthData snapshot_auth_data(const AuthState& auth) {
  AuthData data;
  data.provider = auth.provider;
  data.session_id = auth.session_id;
  data.user_profile = auth.user_profile;
  data.studio_info = auth.studio_info;
  data.admin_unlocked = auth.admin_unlocked;
  return data;  // the service's tokens are never stored
}

void install(AuthState& auth, AuthData&& data) {
  auth.provider = std::move(data.provider);
  auth.session_id = std::move(data.session_id);
  auth.user_profile = std::move(data.user_profile);
  auth.studio_info = std::move(data.studio_info);
  auth.admin_unlocked = data.admin_unlocked;
}

}  // namespace

void load_tokens(AppState& state, const CorePaths& paths) {
  Result<std::string> text = read_whole_file(paths.credential_file);
  if (!text) return;
  Result<AuthData> data = parse_json<AuthData>(*text);
  if (!data) return;
  state.auth.with([&](AuthState& auth) { install(auth, std::move(*data)); });
}

void save_tokens(AppState& state, const CorePaths& paths) {
  std::lock_guard writer(credential_writer_lock());
  AuthData data = state.auth.with([](AuthState& auth) { return snapshot_auth_data(auth); });
  const std::string text = to_pretty_text(to_json(data));
  (void)write_file_atomically(paths.credential_file, text, kOwnerOnly);
}

void delete_tokens(const CorePaths& paths) {
  std::lock_guard writer(credential_writer_lock());
  std::error_code ignored;
  std::filesystem::remove(paths.credential_file, ignored);
}

}  // namespace orv
