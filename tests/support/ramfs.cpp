/*
 * Mounts a ramfs on a fresh temporary folder and takes it away again, and probes whether a folder
 * keeps user extended attributes. When mkdtemp or mount fails, the constructor leaves the reason
 * in error_ and mounted_ false.
 */
#include "support/ramfs.h"

#include <sys/mount.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace orv::test {

Ramfs::Ramfs() {
  std::string folder = (std::filesystem::temp_directory_path() / "orv-ramfs-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) {
    error_ = std::strerror(errno);
    return;
  }
  // Set before the mount is tried, so the destructor removes the folder even when mounting failed.
  path_ = folder;
  if (::mount("orv-test", folder.c_str(), "ramfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) {
    error_ = std::string("mount ramfs: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

Ramfs::~Ramfs() {
  if (mounted_) (void)::umount2(path_.c_str(), MNT_DETACH);
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

bool keeps_user_attributes(const std::filesystem::path& folder) {
  const std::filesystem::path probe = folder / ".attribute-probe";
  std::ofstream(probe) << "probe";
  const bool kept = ::setxattr(probe.c_str(), "user.orvelle.probe", "1", 1, 0) == 0;
  std::filesystem::remove(probe);
  return kept;
}

}  // namespace orv::test
