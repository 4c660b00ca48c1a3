// The catalog the page previews before a job: that of the studio the
// download area is set to, fetched with the signed-in session.
#pragma once

#include "base/result.h"
#include "context/core_context.h"
#include "json/json_text.h"

namespace orv {

// The catalog in its written form; "Not authenticated", or the fetch's
// failure text.
Result<JsonText> get_download_catalog(const CoreContext& ctx);

}  // namespace orv
