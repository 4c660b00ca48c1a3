// The API host: legacy sign-in, catalog, studio search, download URLs.
#include <cctype>
#include <variant>

#include "standin/paths.h"
#include "standin/routes.h"

namespace orv::standin {
namespace {

// The cast to unsigned char is required: std::tolower is undefined for negative values, which
// bytes above 127 become where char is signed.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Null both when the header is absent and when its session matches no account; callers answer 401
// to either.
const Account* session_account(const World& world, const httplib::Request& req) {
  if (!req.has_header("X-BRX-SESSION")) return nullptr;
  return world.account_for_session(req.get_header_value("X-BRX-SESSION"));
}

// The studio a request is about: "studioId" when given (any valid session
// may read any studio), else the one linked to the session's account.
std::variant<const Studio*, Reply> requested_studio(const World& world, const httplib::Request& req,
                                                    const Account& account) {
  // A given "studioId" is decisive: a malformed one gives 400 and an unknown one 404, with no
  // fallback to the account's own studio.
  if (req.has_param("studioId")) {
    auto id = parse_u64(req.get_param_value("studioId"));
    if (!id) return error_reply(400, "Invalid studioId");
    const Studio* studio = world.studio_by_id(*id);
    if (studio == nullptr) return not_found("Studio not found");
    return studio;
  }
  // The linked id is optional, and it may name a studio the world does not have; both end in the
  // same 404.
  const Studio* studio = account.studio_id ? world.studio_by_id(*account.studio_id) : nullptr;
  if (studio == nullptr) return not_found("No studio linked to this account");
  return studio;
}

Reply catalog(const World& world, const httplib::Request& req) {
  const Account* account = session_account(world, req);
  if (account == nullptr) return error_reply(401, "Invalid session");
  auto studio = requested_studio(world, req, *account);
  // The variant holds either the studio or the finished error reply, which is passed on unchanged.
  if (auto* reply = std::get_if<Reply>(&studio)) return *reply;
  return text_reply(200, world.catalog(*std::get<const Studio*>(studio)), "application/json");
}

// Matches the query as a case-insensitive substring of the name or the URL, without asking for a
// session. A missing or empty query is found in every string, so it lists all studios.
Reply search(const World& world, const httplib::Request& req) {
  std::string query = lower(req.get_param_value("query"));
  nlohmann::ordered_json result = nlohmann::ordered_json::array();
  for (const Studio* s : world.studios()) {
    if (lower(s->name).find(query) == std::string::npos &&
        lower(s->url).find(query) == std::string::npos) {
      continue;
    }
    result.push_back({{"id", s->id}, {"organization", s->name}, {"url", s->url}});
  }
  return json_reply(200, {{"result", result}});
}

// Checks run in a fixed order, and the first failure decides the status: session (401), content
// type (415), "key" in the body (400), then studio and file. A request with neither session nor
// key therefore gets 401.
Reply download_url(const World& world, const httplib::Request& req) {
  const Account* account = session_account(world, req);
  if (account == nullptr) return error_reply(401, "Invalid session");
  if (!has_json_content_type(req)) return error_reply(415, "Expected a JSON body");
  auto body = json_object_body(req);
  if (!body || !body->contains("key") || !(*body)["key"].is_string()) {
    return error_reply(400, "Missing key");
  }
  std::string key = (*body)["key"].get<std::string>();
  // The studio comes from the "studioId" request parameter or the account, not from the JSON body.
  auto studio = requested_studio(world, req, *account);
  if (auto* reply = std::get_if<Reply>(&studio)) return *reply;
  const Studio& s = *std::get<const Studio*>(studio);
  // The key is looked up within this studio, so a URL is handed out only for a file the studio
  // has.
  if (!world.has_stored_file(s, key)) return not_found("File not found");
  return json_reply(200,
                    {{"url", "https://" + world.host("storage") + stored_file_path(s.id, key)}});
}

}  // namespace

// Matches whole paths first and the method second: a known path with the wrong method gets the
// method_not_allowed reply, an unknown path the not_found one. Sign-in and download URLs take
// POST; catalog and search take whatever is_read accepts.
Reply route_api(const World& world, const httplib::Request& req) {
  const std::string& path = req.path;
  bool post = req.method == "POST";
  if (path == "/app/download/legacy-login")
    return post ? legacy_login(world, req) : method_not_allowed();
  if (path == "/app/download/url") return post ? download_url(world, req) : method_not_allowed();
  if (path == "/app/download/catalog")
    return is_read(req) ? catalog(world, req) : method_not_allowed();
  if (path == "/app/searchStudio") return is_read(req) ? search(world, req) : method_not_allowed();
  return not_found();
}

}  // namespace orv::standin
