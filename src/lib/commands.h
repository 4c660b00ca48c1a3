// Registers every command handler the core has into a table.
#pragma once

#include "lib/command_table.h"

namespace orv {

void register_commands(CommandTable& table);

}  // namespace orv
