// File modes that bind a test even when it runs as root. Root passes every
// mode check through two capabilities, CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH; without them it is held to a file's owner bits like
// any user, and the files a test makes are its own. For a user without the
// capabilities both helpers change nothing.
#pragma once

#include <cstdint>

namespace orv::test {

// While it lives, the calling thread runs without the two capabilities
// (capabilities belong to a thread: other threads keep theirs). They stay
// permitted and come back at the end.
class ModesBindThisThread {
 public:
  ModesBindThisThread();
  ~ModesBindThisThread();
  ModesBindThisThread(const ModesBindThisThread&) = delete;
  ModesBindThisThread& operator=(const ModesBindThisThread&) = delete;

 private:
  std::uint32_t lowered_ = 0;  // the capabilities' bits taken out of the effective set
};

// For a child between fork and exec: the program it runs never gets the two
// capabilities (exec gives root what the bounding set holds, so they leave
// that set). False when root could not drop them.
bool drop_mode_overrides_before_exec();

}  // namespace orv::test
