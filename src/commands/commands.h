// The core's commands: one row each (name, argument schema, where it runs,
// handler) in a single table, served through command_specs().
#pragma once

#include "commands/command_table.h"

namespace orv {

// Installs every row's handler into `table`.
void register_commands(CommandTable& table);

}  // namespace orv
