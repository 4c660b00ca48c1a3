#include "support/ramfs.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace orv::test {

Ramfs::Ramfs() {
  std::string folder = (std::filesystem::temp_directory_path() / "orv-ramfs-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) {
    error_ = std::strerror(errno);
    return;
  }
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

}  // namespace orv::test
