// A command line started while another copy of the app runs: that copy owns
// the queue, so the job is handed to it over the session bus.
#pragma once

#include <string>

namespace orv::cli {

struct HandOff {
  bool reached = false;  // the running copy took the job
  int exit_status = 2;   // the job's outcome there
  std::string problem;   // why it could not be handed over
};

// Sends argv to the running copy and waits for the job's outcome.
HandOff hand_off_to_running_copy(int argc, char** argv);

}  // namespace orv::cli
