/*
 * Copies the session and the studio id out of the shared state before the fetch begins, then turns
 * the catalog into text; a missing session, a failed fetch or a serialization exception becomes a
 * failed Result.
 */
#include "download/studio_catalog.h"

#include <exception>

#include "auth/auth_view.h"
#include "service/catalog_fetch.h"

namespace orv {

Result<JsonText> get_download_catalog(const CoreContext& ctx) {
  auto session_id = get_session_id(*ctx.state);
  if (!session_id) return fail("Not authenticated");
  auto studio_id = ctx.state->download_area.with(
      [](const DownloadManagerState& area) { return area.studio_id; });
  auto catalog = fetch_download_catalog(*ctx.settings, *session_id, studio_id);
  if (!catalog) return fail(catalog.error());
  try {
    return JsonText{to_json_text(*catalog)};
  } catch (const std::exception& e) {
    return fail(std::string("Serialization error: ") + e.what());
  }
}

}  // namespace orv
