// Fetching a studio's catalog from the API host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "catalog/catalog.h"
#include "context/core_context.h"
#include "json/json_text.h"

namespace orv {

// GET /app/download/catalog for the session, of `studio_id` when given.
Result<CatalogResponse> fetch_download_catalog(const ServiceSettings& settings,
                                               const std::string& session_id,
                                               std::optional<std::uint64_t> studio_id);

// The catalog of the download area's studio, in its written form.
Result<JsonText> get_download_catalog(const CoreContext& ctx);

}  // namespace orv
