#include "support/file_modes.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace orv::test {
namespace {

constexpr int kOverrides[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};
constexpr std::uint32_t kOverrideBits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

// The calling thread's sets (pid 0); the first word holds both capabilities.
struct ThreadCaps {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
};

bool read_caps(ThreadCaps& caps) {
  return ::syscall(SYS_capget, &caps.header, caps.data) == 0;
}

bool write_caps(ThreadCaps& caps) {
  return ::syscall(SYS_capset, &caps.header, caps.data) == 0;
}

}  // namespace

// Lowering the effective set, and raising it again within the permitted
// set, needs no privilege.
ModesBindThisThread::ModesBindThisThread() {
  ThreadCaps caps;
  if (!read_caps(caps)) {
    ADD_FAILURE() << "cannot read this thread's capabilities";
    return;
  }
  const std::uint32_t had = caps.data[0].effective & kOverrideBits;
  if (had == 0) return;
  caps.data[0].effective &= ~kOverrideBits;
  if (write_caps(caps)) {
    lowered_ = had;
  } else {
    ADD_FAILURE() << "cannot lower this thread's capabilities";
  }
}

ModesBindThisThread::~ModesBindThisThread() {
  ThreadCaps caps;
  if (lowered_ == 0 || !read_caps(caps)) return;
  caps.data[0].effective |= lowered_;
  if (!write_caps(caps)) ADD_FAILURE() << "cannot restore this thread's capabilities";
}

bool drop_mode_overrides_before_exec() {
  for (int cap : kOverrides) {
    if (::prctl(PR_CAPBSET_READ, cap) != 1) continue;
    // Dropping needs CAP_SETPCAP; a user other than root gets neither
    // capability at exec anyway.
    if (::prctl(PR_CAPBSET_DROP, cap) != 0 && ::geteuid() == 0) return false;
  }
  return true;
}

}  // namespace orv::test
