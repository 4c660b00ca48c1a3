#include "service/catalog_fetch.h"

#include "auth/auth_view.h"
#include "json/json_reader.h"
#include "net/http_body_excerpt.h"
#include "net/http_client.h"

namespace orv {

Result<CatalogResponse> fetch_download_catalog(const ServiceSettings& settings,
                                               const std::string& session_id,
                                               std::optional<std::uint64_t> studio_id) {
  HttpRequest request;
  request.url = settings.api_base_url + "/app/download/catalog";
  request.credentials = {{"X-BRX-SESSION", session_id}};
  if (studio_id) request.query = {{"studioId", std::to_string(*studio_id)}};
  request.max_body_bytes = settings.max_catalog_bytes;
  WholeAnswer answer = http_client(settings).read_whole(request);
  const StreamEnd& end = answer.end;
  if (!end.head) {
    return fail("Catalog request failed: " +
                (end.error.empty() ? std::string("No response received") : end.error));
  }
  const bool read = end.how == StreamEnd::How::completed;
  if (!end.head->success()) {
    // A body that could not be read whole counts as empty text.
    return fail("Catalog request failed (" + end.head->status_text() +
                "): " + (read ? body_excerpt(answer.body) : std::string()));
  }
  if (!read) return fail("Failed to parse catalog: " + end.error);
  auto catalog = parse_json<CatalogResponse>(answer.body);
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
