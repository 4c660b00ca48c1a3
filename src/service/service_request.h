// Every request to the remote service starts from one of these builders: the
// host and path, the application key for the authentication host, and the
// session header for calls made on behalf of a signed-in user. The client's
// own settings (user agent, time-outs, trust) are added by net/ to every
// request, so none is set here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/service_settings.h"
#include "net/http_client.h"

namespace orv {

// GET {api}{path}, sending no credentials.
HttpRequest api_request(const ServiceSettings& settings, std::string_view path);

// GET {api}{path} for the session (its header is a credential: it is dropped
// on a redirect to another host).
HttpRequest session_request(const ServiceSettings& settings, const std::string& session_id,
                            std::string_view path);

// GET {auth}{path} with the application key.
HttpRequest auth_host_request(const ServiceSettings& settings, std::string_view path);

// The catalog of `studio_id`, or of the session's own studio. The sign-in, the
// session check and the job all read this one endpoint.
HttpRequest catalog_request(const ServiceSettings& settings, const std::string& session_id,
                            std::optional<std::uint64_t> studio_id = std::nullopt);

// Makes `request` a POST of `json_body`.
void set_json_body(HttpRequest& request, std::string json_body);

}  // namespace orv
