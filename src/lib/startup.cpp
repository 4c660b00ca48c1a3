/*
 * Creates an empty shared state and fills it from disk, tokens first, before returning it.
 */
#include "lib/startup.h"

#include "auth/credential_file.h"
#include "download/state_file.h"

namespace orv {

std::shared_ptr<AppState> restore_app_state(const CorePaths& paths) {
  auto state = make_app_state();
  load_tokens(*state, paths);
  load_state(*state, paths);
  return state;
}

}  // namespace orv
