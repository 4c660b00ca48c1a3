#include "checker/private_mounts.h"

#include <sched.h>
#include <sys/mount.h>

namespace orv::test {

bool enter_private_mount_namespace() {
  if (::unshare(CLONE_NEWNS) != 0) return false;
  // Mounts made here must not reach the namespace the test was started in.
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

}  // namespace orv::test
