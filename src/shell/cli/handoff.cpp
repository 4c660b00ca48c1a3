#include "shell/cli/handoff.h"

namespace orv::cli {

HandOff hand_off_to_running_copy(int, char**) {
  return {false, 2, "another copy is running and cannot be reached"};
}

}  // namespace orv::cli
