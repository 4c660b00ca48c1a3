// What the core reports about a kind of file it keeps (the state files, the
// credential file): saves that fail, and files that exist but cannot be used.
// Such a file is kept aside under a new name, so the next save does not
// replace what may still be recovered by hand.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "base/result.h"
#include "runtime/log.h"

namespace orv {

// True when nothing is at `path`: a file not saved yet, nothing to report.
bool is_missing(const std::filesystem::path& path);

// Renames `path` to "<path>.unreadable-<UTC time>" ("...-2", "-3" when the
// name is taken), never replacing a file; gives the new path.
Result<std::filesystem::path> move_aside(const std::filesystem::path& path);

// One per kind of file, used under that file's writer lock.
class FileReports {
 public:
  // `what` names the kind in reports: "state file", "credential file".
  explicit FileReports(std::string what) : what_(std::move(what)) {}

  // `path` exists but cannot be used: moves it aside and says so, with
  // `reason`, which must quote nothing of the file's content. When it cannot
  // be moved it stays, and no save may replace it (see may_replace).
  void unreadable(Log& log, const std::filesystem::path& path, std::string_view reason);

  // False when a save must not replace `path`: it could not be read, nor
  // kept aside, and still cannot be (reported as a failed save).
  bool may_replace(Log& log, const std::filesystem::path& path);

  // A save that failed leaves the file on disk as it was; reported once
  // until a save succeeds, so a folder that stays full gives one line, not
  // one a save.
  void save_failed(Log& log, const std::filesystem::path& path, const std::string& error);
  void saved() { last_failure_.clear(); }

 private:
  const std::string what_;
  std::set<std::filesystem::path> held_;
  std::string last_failure_;
};

}  // namespace orv
