// The administrator's studio search: the service's "result" passed through.
#pragma once

#include <string>

#include "base/result.h"
#include "json/json_text.h"
#include "model/service_settings.h"

namespace orv {

// GET /app/searchStudio?query=...; sends no session and no application key.
Result<JsonText> get_studios(const ServiceSettings& settings, const std::string& search);

}  // namespace orv
