/*
 * Makes uniquely named temporary folders, plain or with a ramfs mounted on top, and ties their
 * clean-up to a move-only owner. Both factories start from the same helper and tell the owner
 * whether a mount has to be undone. An empty path marks an owner that was moved from, so its
 * destructor leaves the folder alone.
 */
#include "checker_b/scratch_folder.h"

#include <sys/mount.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>

namespace orv::check {

namespace fs = std::filesystem;

namespace {

Result<fs::path> fresh_folder() {
  std::string pattern = (fs::temp_directory_path() / "orv-check-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return fail(std::string("mkdtemp failed: ") + std::strerror(errno));
  }
  return fs::path(pattern);
}

}  // namespace

Result<ScratchFolder> ScratchFolder::on_disk() {
  Result<fs::path> folder = fresh_folder();
  if (!folder) return fail(folder.error());
  return ScratchFolder(*folder, false);
}

Result<ScratchFolder> ScratchFolder::on_ramfs() {
  Result<fs::path> folder = fresh_folder();
  if (!folder) return fail(folder.error());
  if (::mount("ramfs", folder->c_str(), "ramfs", 0, "mode=0755") != 0) {
    // The reason is read before the removal, which may overwrite errno; no owner exists yet, so
    // the folder is removed here.
    const std::string why = std::strerror(errno);
    std::error_code ignored;
    fs::remove(*folder, ignored);
    return fail("cannot mount a ramfs on " + folder->string() + ": " + why);
  }
  return ScratchFolder(*folder, true);
}

ScratchFolder::ScratchFolder(ScratchFolder&& other) noexcept
    : path_(std::move(other.path_)),
      mounted_(std::exchange(other.mounted_, false)),
      kept_(other.kept_) {
  // A moved-from path has an unspecified value; clearing it makes the other destructor return
  // early.
  other.path_.clear();
}

ScratchFolder::~ScratchFolder() {
  if (path_.empty() || kept_) return;
  std::error_code ignored;
  if (mounted_) {
    // A ramfs lets its files go with the mount: nothing to remove first.
    ::umount2(path_.c_str(), MNT_DETACH);
  } else {
    fs::remove_all(path_, ignored);
  }
  // After a detach this takes the bare mount point; on the disk remove_all has already taken it.
  fs::remove(path_, ignored);
}

bool keeps_user_attributes(const fs::path& folder) {
  const fs::path probe = folder / ".attribute-probe";
  std::ofstream(probe) << "probe";
  const bool kept = ::setxattr(probe.c_str(), "user.orv-check", "1", 1, 0) == 0;
  std::error_code ignored;
  fs::remove(probe, ignored);
  return kept;
}

}  // namespace orv::check
