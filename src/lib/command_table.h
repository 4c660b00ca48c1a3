// The 22 commands the page may call, their argument schemas, and the table
// that checks a call's arguments and runs its handler as a task.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "state/core_context.h"
#include "state/json_text.h"
#include "state/result.h"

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

struct CommandSpec {
  std::string_view name;
  std::span<const ArgSpec> args;
};

// Every command name with its arguments; a call names one of these exactly.
std::span<const CommandSpec> command_specs();
const CommandSpec* find_command_spec(std::string_view name);

// Checks `args` against the command's schema: nullopt when they fit, else the
// error text naming the command and the key. Keys not listed are ignored.
std::optional<std::string> check_args(const CommandSpec& command, const nlohmann::json& args);

using CommandResult = Result<JsonText>;
using Responder = std::function<void(CommandResult)>;

// One call of a command. `respond` must be called exactly once, from any thread.
struct Call {
  CoreContext ctx;
  nlohmann::json args;
  Responder respond;
};

class CommandTable {
 public:
  using Handler = std::function<void(Call)>;
  using SyncHandler = std::function<CommandResult(const CoreContext&, const nlohmann::json&)>;

  // Registers a handler that answers through the call's responder (possibly later).
  void add(std::string_view name, Handler handler);
  // Registers a handler whose return value is the answer.
  void add_sync(std::string_view name, SyncHandler handler);

  // Starts the command as a task and returns true; the responder gets its
  // answer. Returns false, running nothing, when the name is not a command or
  // has no handler yet. The table must outlive every call it dispatched.
  bool dispatch(const CoreContext& ctx, std::string_view name, nlohmann::json args,
                Responder respond) const;

 private:
  std::unordered_map<std::string_view, Handler> handlers_;
};

// The text with which a front end rejects a name the table does not handle.
std::string unknown_command_error(std::string_view name);

}  // namespace orv
