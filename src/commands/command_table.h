// The rows of the commands the page may call (name, argument schema, where
// the command runs, handler), and the table that checks a call's arguments
// and runs its handler as a task where its row says.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "context/core_context.h"
#include "json/json_text.h"

namespace orv {

enum class ArgType {
  string,   // a JSON string
  boolean,  // true or false
  u64,      // a JSON integer from 0 to 2^64-1
  usize,    // the same, pointer-sized
  options,  // DownloadOptions: absent, null, or an object of optional booleans
};

struct ArgSpec {
  std::string_view key;
  ArgType type;
};

// Where a command's task runs. A command that waits on the network or the
// disk never takes a worker of the small command pool, so the commands that
// only touch memory (the page's polling, Pause) always answer at once. No
// value is 0, so a row that leaves its placement out is caught.
enum class RunsOn {
  pool = 1,  // the command pool: memory only, or handing off without waiting
  blocking,  // a thread of the runtime's blocking work: network or disk
};

using CommandResult = Result<JsonText>;
using Responder = std::function<void(CommandResult)>;

// One call of a command. `respond` must be called exactly once, from any thread.
struct Call {
  CoreContext ctx;
  nlohmann::json args;
  Responder respond;
};

// One command: the name a call gives exactly, its arguments, where it runs and
// the core's handler for it.
struct CommandSpec {
  std::string_view name;
  std::span<const ArgSpec> args;
  RunsOn runs_on;
  void (*handler)(Call);
};

// Every command's row (defined with the handlers, in commands.cpp).
std::span<const CommandSpec> command_specs();
const CommandSpec* find_command_spec(std::string_view name);

// Checks `args` against the command's schema: nullopt when they fit, else the
// error text naming the command and the key. Keys not listed are ignored.
std::optional<std::string> check_args(const CommandSpec& command, const nlohmann::json& args);

class CommandTable {
 public:
  using Handler = std::function<void(Call)>;
  using SyncHandler = std::function<CommandResult(const CoreContext&, const nlohmann::json&)>;

  // Registers a handler for a listed command, in place of its row's (tests
  // serve fixtures under real names); it answers through the call's responder,
  // possibly later, and runs where the command's row says.
  void add(std::string_view name, Handler handler);
  // Registers a handler whose return value is the answer.
  void add_sync(std::string_view name, SyncHandler handler);

  // Starts the command as a task, on the command pool or as blocking work as
  // its row says, and returns true; the responder gets its answer. Returns
  // false, running nothing, when the name is not a command or has no handler
  // yet. The table must outlive every call it dispatched.
  bool dispatch(const CoreContext& ctx, std::string_view name, nlohmann::json args,
                Responder respond) const;
  // One call of a front end: dispatched, or answered at once with
  // unknown_command_error when the table does not handle the name.
  void call(const CoreContext& ctx, std::string_view name, nlohmann::json args,
            Responder respond) const;

 private:
  std::unordered_map<std::string_view, Handler> handlers_;
};

// The text with which a front end rejects a name the table does not handle.
std::string unknown_command_error(std::string_view name);

}  // namespace orv
