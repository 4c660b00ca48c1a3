#include "service/studio_search.h"

#include "json/json_reader.h"
#include "net/http_client.h"
#include "service/service_request.h"

namespace orv {

Result<JsonText> get_studios(const ServiceSettings& settings, const std::string& search) {
  HttpRequest request = api_request(settings, "/app/searchStudio");
  request.query = {{"query", search}};
  auto response = http_client(settings).send(request);
  if (!response) return fail("Search failed: " + response.error());
  // The status is not looked at: any JSON answer is read for its "result".
  auto body = parse_json<nlohmann::json>(response->body);
  if (!body) return fail("Parse failed: " + body.error());
  if (body->is_object()) {
    if (auto result = body->find("result"); result != body->end()) return JsonText::of(*result);
  }
  return JsonText{"[]"};
}

}  // namespace orv
