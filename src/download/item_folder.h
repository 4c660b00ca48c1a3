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

// Folders an earlier catalog (or the user) left where the item's part file or
// file goes: an empty one goes (rmdir takes only empty ones); one with files
// where the part file goes is moved aside, as the part file's name is this
// app's own, unless a part file in it says a transfer may be writing there.
// A folder with files at the final path stays, and the item fails where the
// user sees it.
void clear_the_way(const CoreContext& ctx, const DownloadItem& item, const std::string& part_path,
                   const std::string& final_path);

}  // namespace orv
