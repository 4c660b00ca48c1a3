/*
 * Asks the service for the download catalog and turns the answer into records, then into JSON for
 * the caller. get_download_catalog reads the session and the chosen studio from shared state and
 * passes them to fetch_download_catalog, which collects the body through fetch_whole before
 * parsing it in one go. A failure at a step ends the chain and comes back as a failed Result with
 * a text for that step.
 */
#include "catalog/catalog_fetch.h"

#include <algorithm>

#include "auth/auth_view.h"
#include "state/http_client.h"
#include "state/json_reader.h"

namespace orv {

namespace {

// Larger announced bodies still arrive whole; the buffer just grows past this.
constexpr std::uint64_t kMaxBodyReservation = 256ull << 20;

// The whole answer, with the body buffer sized from Content-Length up front:
// growing a 40 MB text by doubling would briefly hold the old and the new
// buffer, nearly three times the body.
Result<HttpResponse> fetch_whole(const ServiceSettings& settings, const HttpRequest& request) {
  std::string body;
  StreamHandler collect;
  collect.on_head = [&body](const HttpResponse& head) {
    // reserve only sets capacity, so the appends below still start at byte 0; without a
    // Content-Length the string grows as blocks arrive.
    if (head.content_length) body.reserve(std::min(*head.content_length, kMaxBodyReservation));
    return true;
  };
  collect.on_block = [&body](std::string_view block) {
    body.append(block);
    return true;
  };
  StreamEnd end = http_client(settings).stream(request, collect);
  // Both are needed: a stream that stopped early leaves only part of the body, and without a head
  // there is no status to judge.
  if (end.how != StreamEnd::How::completed || !end.head) {
    return fail(end.error.empty() ? "No response received" : end.error);
  }
  HttpResponse response = std::move(*end.head);
  response.body = std::move(body);
  return response;
}

}  // namespace

Result<CatalogResponse> fetch_download_catalog(const ServiceSettings& settings,
                                               const std::string& session_id,
                                               std::optional<std::uint64_t> studio_id) {
  HttpRequest request;
  request.url = settings.api_base_url + "/app/download/catalog";
  request.headers = {{"X-BRX-SESSION", session_id}};
  if (studio_id) request.query = {{"studioId", std::to_string(*studio_id)}};
  auto response = fetch_whole(settings, request);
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
  // The lambda returns a copy of the id, so the request below works without a reference into the
  // shared state.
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
