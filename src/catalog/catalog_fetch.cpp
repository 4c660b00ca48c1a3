#include "catalog/catalog_fetch.h"

#include "auth/auth_view.h"
#include "state/http_client.h"
#include "state/json_reader.h"

namespace orv {

Result<CatalogResponse> fetch_download_catalog(const ServiceSettings& settings,
                                               const std::string& session_id,
                                               std::optional<std::uint64_t> studio_id) {
  HttpRequest request;
  request.url = settings.api_base_url + "/app/download/catalog";
  request.headers = {{"X-BRX-SESSION", session_id}};
  if (studio_id) request.query = {{"studioId", std::to_string(*studio_id)}};
  auto response = http_client(settings).send(request);
  if (!response) return fail("Catalog request failed: " + response.error());
  if (!response->success()) {
    return fail("Catalog request failed (" + response->status_text() + "): " + response->body);
  }
  auto catalog = parse_json<CatalogResponse>(response->body);
  if (!catalog) return fail("Failed to parse catalog: " + catalog.error());
  return catalog;
}

Result<JsonText> get_download_catalog(const CoreContext& ctx) {
  auto session_id = get_session_id(*ctx.state);
  if (!session_id) return fail("Not authenticated");
  auto studio_id =
      ctx.state->downloads.with([](const DownloadManagerState& area) { return area.studio_id; });
  auto catalog = fetch_download_catalog(*ctx.settings, *session_id, studio_id);
  if (!catalog) return fail(catalog.error());
  try {
    return JsonText::of(to_json(*catalog));
  } catch (const std::exception& e) {
    return fail(std::string("Serialization error: ") + e.what());
  }
}

}  // namespace orv
