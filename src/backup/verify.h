// A verification: the studio's catalog, listed as a job lists it, compared
// entry by entry with the download folder; files found in the backup whose
// download kept a validator are checked against the service with one HEAD
// each; then the studio folder is walked for files the catalog no longer
// names (they are listed, never touched). Emits "verify-progress"
// {"checked": N, "listed": N, "done": bool} at most every 250 ms and once
// at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "backup/verify_report.h"
#include "base/result.h"
#include "context/core_context.h"
#include "model/download_options.h"

namespace orv {

struct VerifyOutcome {
  std::uint64_t studio_id = 0;
  std::string root;           // the download folder
  std::string studio_folder;  // "{root}/{studio folder}"
  VerifyReport report;
  std::uint64_t started_ms = 0;  // wall clock
  std::uint64_t ended_ms = 0;
};

// Sees every entry once its state is known, one at a time, in no fixed order.
using EntrySink = std::function<void(const CheckedEntry&)>;
// Told the studio folder once the catalog names it, before any entry.
using FolderSink = std::function<void(const std::string& studio_folder)>;

// The studio and folder of the download area, the catalog listed with the
// job's file-type filter `options`. Fails with "Not authenticated", "No
// studio selected", "No download folder", the folder's expansion error, or
// the catalog's failure text.
Result<VerifyOutcome> run_verification(const CoreContext& ctx, const DownloadOptions& options,
                                       const EntrySink& sink, const FolderSink& folder = {});

}  // namespace orv
