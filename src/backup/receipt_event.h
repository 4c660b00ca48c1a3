// Tells the page where a run's receipt is: "backup-receipt"
// {"kind": "job" | "verification", "path": "<…/Backup receipts/….html>"}.
#pragma once

#include <string>
#include <string_view>

#include "context/shell.h"

namespace orv {

void emit_receipt(Shell& shell, std::string_view kind, const std::string& html_path);

}  // namespace orv
