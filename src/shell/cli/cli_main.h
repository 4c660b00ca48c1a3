// The app's command line: a backup, a verification or a repair run without
// the window (and without a display), or the window when no option is given.
#pragma once

namespace orv::cli {

inline constexpr const char* kProgram = "orvelle-media-downloader";

// True when the arguments ask for no window at all (any argument does).
bool wants_command_line(int argc, char** argv);

// Runs the command line to its end and returns the exit status: 0 every file
// is in the backup, 1 some failed or differ, 2 it could not run. The caller
// ends the process with it at once (std::_Exit): the core's tasks still
// running are not waited for.
int run_cli(int argc, char** argv);

}  // namespace orv::cli
