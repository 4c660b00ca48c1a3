// The `open_backup_receipt` command: the page's link to a receipt opens it
// with the system's default application. Only the HTML receipt of a studio
// folder of the download area's folder is opened: a regular file directly in
// "{download folder}/{studio folder}/Backup receipts/" with a receipt's name,
// reached through real folders. Anything else is refused, so the page can
// open no other file. Answers true.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "context/core_context.h"
#include "json/json_text.h"

namespace orv {

// "file://" and the path, percent-encoded where a URL needs it.
std::string file_url(const std::string& path);

// Why `path` is not a receipt of `download_folder` that may be opened;
// nullopt when it is one. Looks at the file system (no link followed).
std::optional<std::string> refuse_receipt(const std::string& download_folder,
                                          const std::string& path);

Result<JsonText> open_backup_receipt(const CoreContext& ctx, const std::string& path);

}  // namespace orv
