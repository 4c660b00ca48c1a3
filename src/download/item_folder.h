// The first step of a transfer: the item's folder made inside the download
// folder the area names, and the page told of a file moved out of its way
// ("download-moved-aside"), so the activity log says which and where to.
#pragma once

#include "base/result.h"
#include "context/core_context.h"
#include "model/download_item.h"

namespace orv {

// Fails with the text of prepare_folder; the caller adds its prefix.
Status prepare_item_folder(const CoreContext& ctx, const DownloadItem& item);

}  // namespace orv
