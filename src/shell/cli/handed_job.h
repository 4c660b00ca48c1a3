// The running app's side of a hand-off: a command line forwarded by a second
// start (GApplication's "command-line") runs as a job of this process, and
// the forwarding process ends with its outcome.
#pragma once

#include <gio/gio.h>

#include "commands/command_table.h"

namespace orv::cli {

// Whether the forwarded arguments ask for a job rather than the window.
bool asks_for_a_job(GApplicationCommandLine* command_line);

// Starts the job the arguments ask for on its own thread, printing its lines
// and its end on the forwarding process's terminal, and keeps `command_line`
// until the job has ended: its exit status is that of the forwarding
// process. Returns the status for the "command-line" handler to answer:
// 2 for bad arguments, which end the call at once.
int start_handed_job(GApplicationCommandLine* command_line, const CommandTable& table,
                     CoreContext ctx);

}  // namespace orv::cli
