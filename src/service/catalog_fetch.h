// Fetching a studio's catalog from the API host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "catalog/catalog.h"
#include "model/service_settings.h"

namespace orv {

// GET /app/download/catalog for the session, of `studio_id` when given.
Result<CatalogResponse> fetch_download_catalog(const ServiceSettings& settings,
                                               const std::string& session_id,
                                               std::optional<std::uint64_t> studio_id);

}  // namespace orv
