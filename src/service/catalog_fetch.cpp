/*
 * Reads the catalog answer whole and turns each way it can go wrong into its own message. The
 * checks run from the outside in: no response head, an error status, a body cut short, then text
 * that does not parse.
 */
#include "service/catalog_fetch.h"

#include "json/json_reader.h"
#include "net/http_body_excerpt.h"
#include "net/http_client.h"
#include "service/service_request.h"

namespace orv {

Result<CatalogResponse> fetch_download_catalog(const ServiceSettings& settings,
                                               const std::string& session_id,
                                               std::optional<std::uint64_t> studio_id) {
  WholeAnswer answer =
      http_client(settings).read_whole(catalog_request(settings, session_id, studio_id));
  const StreamEnd& end = answer.end;
  // Without a head there is no status to report, only the transport error, which may be empty.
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
  // The status was a success but the body did not arrive whole, so it is not handed to the parser.
  if (!read) return fail("Failed to parse catalog: " + end.error);
  auto catalog = parse_json<CatalogResponse>(answer.body);
  if (!catalog) return fail("Failed to parse catalog: " + catalog.error());
  return catalog;
}

}  // namespace orv
