/*
 * Judges a saved session by the status of one catalog request, whose head callback returns false
 * to end the stream before the body.
 */
#include "service/session_check.h"

#include "net/http_client.h"
#include "service/service_request.h"

namespace orv {

SessionCheck check_session(const ServiceSettings& settings, const std::string& session_id) {
  StreamEnd end = http_client(settings).stream(
      catalog_request(settings, session_id),
      StreamHandler{[](const HttpResponse&) { return false; }, nullptr});
  // Without a head there is no status to judge, so a lost connection rejects nothing.
  if (!end.head) return SessionCheck::undecided;
  const int status = end.head->status;
  if (end.head->success()) return SessionCheck::valid;
  if (status == 401 || status == 403) return SessionCheck::rejected;
  return SessionCheck::undecided;
}

}  // namespace orv
