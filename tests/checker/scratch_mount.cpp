/*
 * Mounts a ramfs over a folder for as long as an object lives, and probes whether a folder takes
 * user extended attributes. A process-wide flag ties the steps together: entering the private
 * namespace sets it, and the constructor refuses to mount without it. A refused or failed mount is
 * kept as text in error_.
 */
#include "checker/scratch_mount.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace orv::test {

namespace fs = std::filesystem;

namespace {
bool g_private_mounts = false;
}

bool enter_private_mount_namespace() {
  if (::unshare(CLONE_NEWNS) != 0) return false;
  // Mounts made here must not reach the namespace the test was started in.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  g_private_mounts = true;
  return true;
}

ScratchMount::ScratchMount(fs::path folder) : folder_(std::move(folder)) {
  if (!g_private_mounts) {
    error_ = "no mount namespace of the checker's own (it needs root)";
    return;
  }
  std::error_code made;
  fs::create_directories(folder_, made);
  if (::mount("orv-checker", folder_.c_str(), "ramfs", 0, "mode=0755") != 0) {
    error_ = std::string("mounting a ramfs failed: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

ScratchMount::~ScratchMount() {
  // Detaching works even while files in the mount are still open, where a plain unmount would fail
  // as busy.
  if (mounted_) (void)::umount2(folder_.c_str(), MNT_DETACH);
}

bool keeps_user_attributes(const fs::path& folder) {
  const fs::path probe = folder / ".attribute-probe";
  std::ofstream(probe) << "probe";
  const bool kept = ::setxattr(probe.c_str(), "user.orvelle.probe", "1", 1, 0) == 0;
  fs::remove(probe);
  return kept;
}

}  // namespace orv::test
