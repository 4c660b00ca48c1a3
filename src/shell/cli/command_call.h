// One command of the table called and waited for, as the command line runs
// its steps one after another.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "commands/command_table.h"

namespace orv::cli {

// The command's answer parsed, or its error text (an unknown name included).
Result<nlohmann::json> call_command(const CommandTable& table, const CoreContext& ctx,
                                    std::string_view name,
                                    nlohmann::json args = nlohmann::json::object());

// Whether the core has a command of this name (no call is made).
bool has_command(std::string_view name);

}  // namespace orv::cli
