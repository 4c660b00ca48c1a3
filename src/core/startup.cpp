/*
 * Builds the shared state from the saved files, one kind after another, and logs client settings
 * that cannot be used without stopping the start.
 */
#include "core/startup.h"

#include "auth/credential_file.h"
#include "download/kept_settings.h"
#include "download/state_file.h"
#include "net/http_client.h"

namespace orv {

std::shared_ptr<AppState> restore_app_state(const CorePaths& paths, Log& log) {
  auto state = make_app_state();
  load_tokens(*state, paths, log);
  load_state(*state, paths, log);
  // Read before the area is locked, and applied after load_state so that these settings go onto
  // the restored area.
  const TransferSettings kept = load_transfer_settings(paths, log);
  state->download_area.with(
      [&](DownloadManagerState& area) { apply_transfer_settings(area, kept); });
  return state;
}

void report_client_settings(const ServiceSettings& settings, Log& log) {
  if (Status usable = check_client_settings(settings); !usable) {
    log.warning("the HTTP client settings cannot be applied (" + usable.error() +
                "); requests go without them");
  }
}

}  // namespace orv
