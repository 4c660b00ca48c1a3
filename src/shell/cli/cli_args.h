// The app's command line: no arguments opens the window; the options run one
// backup, a verification or a repair without it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orv::cli {

enum class CliMode {
  window,   // no arguments: the window
  backup,   // --backup
  verify,   // --verify
  repair,   // --verify --repair
  help,     // --help
  version,  // --version
};

struct CliArgs {
  CliMode mode = CliMode::window;
  // For this run only; the saved studio and folder stay as they are.
  std::optional<std::uint64_t> studio_id;
  std::optional<std::string> folder;
  std::string settings_file;  // "": the build's service settings
  bool operator==(const CliArgs&) const = default;
};

// Reads the arguments after the program's name. A failure is the sentence to
// print before the usage (the caller exits with 2).
Result<CliArgs> parse_cli_args(std::span<const std::string_view> args);

// The folder of --folder as the core takes it: relative to `cwd` (the
// folder the command was given in) unless absolute or starting with "~".
std::string folder_in(const std::string& folder, const std::string& cwd);

// The text of --help.
std::string usage_text(std::string_view program);

}  // namespace orv::cli
