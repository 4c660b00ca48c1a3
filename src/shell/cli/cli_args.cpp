/*
 * Turns the command line into CliArgs in two passes. read_option takes the options one by one, in
 * any order, and records them in a Seen; mode_of then checks them against each other and picks the
 * mode, which it can do only when all have been read. The first failure ends the parse, and its
 * sentence is handed up unchanged.
 */
#include "shell/cli/cli_args.h"

#include <charconv>
#include <vector>

namespace orv::cli {

namespace {

// What the options said, before they are checked against each other.
struct Seen {
  bool backup = false, verify = false, repair = false, help = false, version = false;
  CliArgs args;
};

// "--name=value" or "--name value": the value, advancing `i` past it.
Result<std::string> value_of(std::span<const std::string_view> args, std::size_t& i,
                             std::string_view name, std::string_view inline_value,
                             bool has_inline) {
  if (has_inline) {
    // "--folder=" is refused here rather than read as an empty folder.
    if (inline_value.empty()) return fail(std::string(name) + " needs a value");
    return std::string(inline_value);
  }
  if (i + 1 >= args.size()) return fail(std::string(name) + " needs a value");
  // Moves the caller's index onto the value, and the loop in parse_cli_args then steps past it:
  // for "--studio 7" at index 0, `i` becomes 1 and the next option is read at 2.
  return std::string(args[++i]);
}

Result<std::uint64_t> studio_id_of(const std::string& text) {
  std::uint64_t id = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, id);
  // The whole text must be the number: "12a" stops before its end, "-3" does not parse as
  // unsigned, and a number beyond 64 bits sets `ec`.
  if (text.empty() || ec != std::errc() || ptr != end) {
    return fail("--studio takes a studio number, not \"" + text + "\"");
  }
  return id;
}

Status read_option(std::span<const std::string_view> args, std::size_t& i, Seen& seen) {
  std::string_view arg = args[i];
  std::string_view name = arg;
  std::string_view inline_value;
  const std::size_t equals = arg.find('=');
  // Only long options are split, and at the first "=", so "--folder=/a=b" gives the value "/a=b"
  // while "-h=1" stays whole and ends as unknown.
  const bool has_inline = arg.starts_with("--") && equals != std::string_view::npos;
  if (has_inline) {
    name = arg.substr(0, equals);
    inline_value = arg.substr(equals + 1);
  }
  const auto flag = [&](bool& field) -> Status {
    // "--backup=no" must fail, since ignoring the value would start a backup.
    if (has_inline) return fail(std::string(name) + " takes no value");
    field = true;
    return ok_status();
  };
  if (name == "--backup") return flag(seen.backup);
  if (name == "--verify") return flag(seen.verify);
  if (name == "--repair") return flag(seen.repair);
  if (name == "--help" || name == "-h") return flag(seen.help);
  if (name == "--version") return flag(seen.version);
  if (name == "--studio" || name == "--folder" || name == "--settings") {
    Result<std::string> value = value_of(args, i, name, inline_value, has_inline);
    if (!value) return fail(value.error());
    // An option given twice keeps its last value.
    if (name == "--folder") {
      seen.args.folder = *value;
    } else if (name == "--settings") {
      seen.args.settings_file = *value;
    } else {
      Result<std::uint64_t> id = studio_id_of(*value);
      if (!id) return fail(id.error());
      seen.args.studio_id = *id;
    }
    return ok_status();
  }
  // Names the option without its value: "--foo=bar" is reported as "--foo".
  if (arg.starts_with("-")) return fail("unknown option " + std::string(name));
  return fail("unexpected argument \"" + std::string(arg) + "\"");
}

// The order of the tests is the precedence. Help and version come first, so "--help --backup
// --verify" shows the help instead of the conflict.
Result<CliMode> mode_of(const Seen& seen) {
  if (seen.help) return CliMode::help;
  if (seen.version) return CliMode::version;
  if (seen.backup && seen.verify) return fail("--backup and --verify cannot be combined");
  if (seen.repair && !seen.verify) return fail("--repair needs --verify");
  if (seen.backup) return CliMode::backup;
  if (seen.verify) return seen.repair ? CliMode::repair : CliMode::verify;
  const CliArgs& a = seen.args;
  // These options would have no effect on the window, so they are refused rather than dropped. The
  // studio is tested for presence, not value: "--studio 0" counts as given.
  if (a.studio_id || a.folder || !a.settings_file.empty()) {
    return fail("--studio, --folder and --settings need --backup or --verify");
  }
  return CliMode::window;
}

}  // namespace

Result<CliArgs> parse_cli_args(std::span<const std::string_view> args) {
  Seen seen;
  for (std::size_t i = 0; i < args.size(); ++i) {
    Status read = read_option(args, i, seen);
    if (!read) return fail(read.error());
  }
  Result<CliMode> mode = mode_of(seen);
  if (!mode) return fail(mode.error());
  seen.args.mode = *mode;
  return seen.args;
}

std::string folder_in(const std::string& folder, const std::string& cwd) {
  // A leading "~" is passed on unexpanded, and with no known `cwd` the folder stays as typed.
  if (folder.starts_with("/") || folder.starts_with("~") || cwd.empty()) return folder;
  // "b" given in "/home/u" becomes "/home/u/b"; given in "/" it becomes "/b", without a doubled
  // slash.
  return cwd + (cwd.ends_with("/") ? "" : "/") + folder;
}

std::string usage_text(std::string_view program) {
  const std::string p(program);
  return "Usage: " + p +
         " [OPTION...]\n"
         "Without options, opens the window.\n"
         "\n"
         "  --backup           back up the linked studio into its saved folder, then exit\n"
         "  --verify           check the backup against the studio's catalog\n"
         "  --verify --repair  check it and download again what is missing or differs\n"
         "  --studio ID        this studio instead of the linked one (this run only)\n"
         "  --folder DIR       this folder instead of the saved one (this run only)\n"
         "  --settings FILE    the service settings file, as orvelle-core-host takes it\n"
         "  --help             show this help\n"
         "  --version          show the version\n"
         "\n"
         "Exit status: 0 every file is in the backup, 1 some files failed or differ,\n"
         "2 it could not run.\n";
}

}  // namespace orv::cli
