// Why a file failed, in words for the user; the failure's own text stays
// beside it for whoever needs the detail.
#pragma once

#include <string>
#include <string_view>

#include "json/json_text.h"
#include "model/app_state.h"

namespace orv {

// Pure: a short sentence for a transfer's failure text.
std::string failure_reason(std::string_view message);

// The failed list: each file's id, name, folder, reason and failure text.
JsonText failed_files_of(const DownloadManagerState& area);

}  // namespace orv
