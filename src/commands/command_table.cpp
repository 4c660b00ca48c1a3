#include "commands/command_table.h"

#include <memory>

namespace orv {

namespace {

const char* kind_of(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "a boolean";
    case nlohmann::json::value_t::string:
      return "a string";
    // The JSON parser keeps integers from 0 up as number_unsigned, so a parsed number_integer is
    // below zero.
    case nlohmann::json::value_t::number_integer:
      return "a negative integer";
    case nlohmann::json::value_t::number_unsigned:
      return "an integer";
    case nlohmann::json::value_t::number_float:
      return "a number with a fraction";
    case nlohmann::json::value_t::array:
      return "an array";
    default:
      return "an object";
  }
}

std::string arg_error(const CommandSpec& command, std::string_view key, std::string_view what) {
  return "Invalid arguments for command " + std::string(command.name) + ": " + std::string(what) +
         " \"" + std::string(key) + "\"";
}

// A string given for a flag reads: Invalid arguments for command set_admin_unlocked: invalid type
// for key "unlocked": expected true or false, got a string.
std::string type_error(const CommandSpec& command, std::string_view key, const char* expected,
                       const nlohmann::json& got) {
  return arg_error(command, key, "invalid type for key") + ": expected " + expected + ", got " +
         kind_of(got);
}

// A flag of the download options must be a boolean or null.
std::optional<std::string> check_options(const CommandSpec& command, const nlohmann::json& v) {
  if (v.is_null()) return std::nullopt;
  if (!v.is_object()) return type_error(command, "options", "an object or null", v);
  for (const char* flag : {"includeVideos", "includeAudios", "includePdfs", "includeArtwork"}) {
    auto it = v.find(flag);
    if (it != v.end() && !it->is_null() && !it->is_boolean()) {
      return type_error(command, std::string("options.") + flag, "a boolean or null", *it);
    }
  }
  return std::nullopt;
}

std::optional<std::string> check_arg(const CommandSpec& command, const ArgSpec& arg,
                                     const nlohmann::json& v) {
  switch (arg.type) {
    case ArgType::string:
      if (!v.is_string()) return type_error(command, arg.key, "a string", v);
      break;
    case ArgType::boolean:
      if (!v.is_boolean()) return type_error(command, arg.key, "true or false", v);
      break;
    case ArgType::u64:
    case ArgType::usize:
      // nlohmann reads a non-negative integer literal as number_unsigned;
      // negatives, fractions, exponents and out-of-range values are not.
      if (!v.is_number_unsigned()) return type_error(command, arg.key, "a non-negative integer", v);
      break;
    case ArgType::options:
      return check_options(command, v);
  }
  return std::nullopt;
}

// A handler must answer exactly once; an escaping exception still answers.
void run_handler(const CommandTable::Handler& handler, Call call) {
  // Shared, because copying a std::function copies its captures: the handler's responder and the
  // one kept here must see the same flag.
  auto answered = std::make_shared<bool>(false);
  Responder once = [respond = std::move(call.respond), answered](CommandResult result) {
    if (*answered) return;
    *answered = true;
    respond(std::move(result));
  };
  call.respond = once;
  try {
    handler(std::move(call));
  } catch (const std::exception& e) {
    // The call has been moved into the handler, so the kept copy answers. If the handler had
    // already answered before throwing, this does nothing.
    once(fail(std::string("Internal error: ") + e.what()));
  } catch (...) {
    once(fail("Internal error"));
  }
}

}  // namespace

const CommandSpec* find_command_spec(std::string_view name) {
  for (const CommandSpec& command : command_specs()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// Keys are checked in the order of the row, and the first one that is missing or has the wrong
// type decides the error text.
std::optional<std::string> check_args(const CommandSpec& command, const nlohmann::json& args) {
  static const nlohmann::json kNoArgs = nlohmann::json::object();
  const nlohmann::json& object = args.is_null() ? kNoArgs : args;
  if (!object.is_object()) {
    return "Invalid arguments for command " + std::string(command.name) +
           ": expected an object, got " + kind_of(object);
  }
  for (const ArgSpec& arg : command.args) {
    auto it = object.find(std::string(arg.key));
    if (it == object.end()) {
      if (arg.type == ArgType::options) continue;  // may be absent
      return arg_error(command, arg.key, "missing required key");
    }
    if (auto error = check_arg(command, arg, *it)) return error;
  }
  return std::nullopt;
}

void CommandTable::add(std::string_view name, Handler handler) {
  const CommandSpec* command = find_command_spec(name);
  if (command == nullptr) return;  // only the listed commands can be served
  // The map's keys are views, so the key is the row's own name and not the caller's text, which
  // may be gone later. A second add for the same name replaces the first handler.
  handlers_[command->name] = std::move(handler);
}

void CommandTable::add_sync(std::string_view name, SyncHandler handler) {
  add(name,
      [handler = std::move(handler)](Call call) { call.respond(handler(call.ctx, call.args)); });
}

bool CommandTable::dispatch(const CoreContext& ctx, std::string_view name, nlohmann::json args,
                            Responder respond) const {
  auto it = handlers_.find(name);
  if (it == handlers_.end()) return false;
  // Not null here: add stores only names that have a row.
  const CommandSpec* command = find_command_spec(name);
  const Handler& handler = it->second;  // the table outlives every dispatch
  // The task owns copies of the context and arguments but only refers to the handler. Arguments
  // are checked inside it, so a call with bad ones still makes dispatch return true.
  Runtime::Task task = [command, &handler, ctx, args = std::move(args),
                        respond = std::move(respond)]() mutable {
    if (auto error = check_args(*command, args)) {
      respond(fail(*error));
      return;
    }
    // Null arguments become an empty object, so a handler can look up keys without testing for
    // null.
    run_handler(handler, Call{ctx, args.is_null() ? nlohmann::json::object() : std::move(args),
                              std::move(respond)});
  };
  if (command->runs_on == RunsOn::blocking) {
    ctx.runtime->spawn_blocking(std::move(task));
  } else {
    ctx.runtime->spawn(std::move(task));
  }
  return true;
}

void CommandTable::call(const CoreContext& ctx, std::string_view name, nlohmann::json args,
                        Responder respond) const {
  if (!handlers_.contains(name)) {
    respond(fail(unknown_command_error(name)));
    return;
  }
  dispatch(ctx, name, std::move(args), std::move(respond));
}

std::string unknown_command_error(std::string_view name) {
  return "Unknown command: " + std::string(name);
}

}  // namespace orv
