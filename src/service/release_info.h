// The update server's record of the latest published version.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "model/service_settings.h"
#include "net/http_client.h"

namespace orv {

struct LatestRelease {
  std::string version = "0.0.0";    // when the answer names none
  std::string notes;                // empty when the answer has none
  std::optional<std::string> file;  // this platform's file, when listed
};

// GET https://{update server}/api/programs/latest/{program key}, within 10 s.
Result<HttpResponse> request_latest_release(const ServiceSettings& settings);

// The record in an answer's body; fails only when the body is not JSON.
Result<LatestRelease> read_latest_release(const std::string& body);

// Where the browser downloads `file`; the name is encoded as one path
// segment, so the server's text can never point elsewhere.
std::string release_download_url(const ServiceSettings& settings, const std::string& file);

// The member of the answer's "files" that names this platform's file.
const char* platform_file_key();

}  // namespace orv
