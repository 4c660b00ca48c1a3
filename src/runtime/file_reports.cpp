/*
 * Sets unusable files aside and decides whether a save may go over them. unreadable tries
 * move_aside at once, and a path that cannot be moved goes into held_. may_replace has to be asked
 * before a save: it lets unheld paths through and tries the move again for held ones.
 * last_failure_ keeps the last save report so that an identical one is not logged twice in a row.
 */
#include "runtime/file_reports.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <system_error>

#include "base/errno_text.h"
#include "runtime/home_dir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Bounds the search in move_aside: the plain name, then "-2" up to "-100".
constexpr int kMaxAsideNames = 100;

// "20250314T093000Z"
std::string utc_stamp() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
  return text;
}

// rename() that fails instead of replacing an existing `to`. Filesystems
// without RENAME_NOREPLACE get a check first (a race there needs two
// processes setting aside the same file in the same second).
int rename_no_replace(const fs::path& from, const fs::path& to) {
  // The flag makes the check and the rename one step, so no file can appear in between. EINVAL or
  // ENOSYS means the filesystem or kernel lacks it; other errors, EEXIST included, go to the
  // caller in errno.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (!is_missing(to)) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(from.c_str(), to.c_str());
}

std::string text_of(const fs::path& path) {
  return path_to_text(path);
}

}  // namespace

bool is_missing(const fs::path& path) {
  std::error_code error;
  // symlink_status does not follow links, so a dangling link counts as present. A lookup that
  // fails for another reason, such as a denied folder, is not "missing" either.
  return fs::symlink_status(path, error).type() == fs::file_type::not_found;
}

Result<fs::path> move_aside(const fs::path& path) {
  const std::string base = path.string() + ".unreadable-" + utc_stamp();
  for (int n = 1; n <= kMaxAsideNames; ++n) {
    const fs::path aside = n == 1 ? fs::path(base) : fs::path(base + "-" + std::to_string(n));
    if (rename_no_replace(path, aside) == 0) return aside;
    // Only a taken name is worth another try; other errors would meet the next name as well.
    if (errno != EEXIST) return fail(errno_text("rename failed", errno));
  }
  return fail("rename failed: every new name is taken");
}

void FileReports::unreadable(Log& log, const fs::path& path, std::string_view reason) {
  const std::string head =
      "the " + what_ + " " + text_of(path) + " cannot be read (" + std::string(reason) + ")";
  Result<fs::path> aside = move_aside(path);
  if (aside) {
    // An earlier attempt may have left this path held.
    held_.erase(path);
    log.warning(head + "; kept aside as " + text_of(*aside));
    return;
  }
  held_.insert(path);
  log.warning(head + " nor kept aside (" + aside.error() +
              "); it is left in place and not saved over");
}

bool FileReports::may_replace(Log& log, const fs::path& path) {
  if (!held_.contains(path)) return true;
  // The file was removed or renamed by someone else, so nothing is left to protect.
  if (is_missing(path)) {
    held_.erase(path);
    return true;
  }
  Result<fs::path> aside = move_aside(path);
  if (!aside) {
    save_failed(log, path, "it could not be read nor kept aside: " + aside.error());
    return false;
  }
  held_.erase(path);
  log.warning("the " + what_ + " " + text_of(path) + " that could not be read is kept aside as " +
              text_of(*aside));
  return true;
}

void FileReports::save_failed(Log& log, const fs::path& path, const std::string& error) {
  std::string text = "cannot save the " + what_ + " " + text_of(path) + " (" + error +
                     "); the file on disk is left as it was";
  // The text holds both path and error, so a different file or a new cause is still reported.
  if (text == last_failure_) return;
  log.warning(text);
  last_failure_ = std::move(text);
}

}  // namespace orv
