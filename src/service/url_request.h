// Asking the service for the download URL of a stored file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "model/service_settings.h"

namespace orv {

// POST {api}/app/download/url with {"key": key}, for `studio_id` when given.
// The URL on success; else the failure's text without the "URL fetch failed: "
// prefix the transfer adds.
Result<std::string> request_download_url(const ServiceSettings& settings,
                                         const std::string& session_id,
                                         std::optional<std::uint64_t> studio_id,
                                         const std::string& key);

}  // namespace orv
