/*
 * Connects command names to the functions that do the work. Each handler pulls typed values out of
 * the call's JSON arguments, passes on the context or the parts of it that are needed, and turns
 * the outcome into a JSON text or an error. Handlers added with add_sync answer by returning,
 * those added with add_blocking do the same from a blocking task, and select_folder alone keeps
 * the responder and answers from a callback. Handlers read arguments without checking them, so
 * they depend on the schema check made before they run.
 */
#include "lib/commands.h"

#include "auth/session.h"
#include "auth/sign_in.h"
#include "catalog/catalog_fetch.h"
#include "catalog/start_download.h"
#include "catalog/studio_search.h"
#include "download/clear_files.h"
#include "download/download_location.h"
#include "download/failure.h"
#include "download/queue_controls.h"
#include "download/queue_status.h"
#include "download/studio_switch.h"
#include "state/json_reader.h"
#include "update/update_check.h"

namespace orv {

namespace {

using nlohmann::json;

// Arguments have been checked against the command's schema before a handler runs.
std::string text_arg(const json& args, const char* key) {
  // Throws if the key is missing or holds something other than a string, so use it only for keys
  // the schema requires as strings.
  return args.at(key).get<std::string>();
}

void register_session_commands(CommandTable& table) {
  table.add_sync("auth_login", [](const CoreContext& ctx, const json& args) {
    return auth_login(ctx, text_arg(args, "email"), text_arg(args, "password"));
  });
  table.add_sync("auth_get_state", [](const CoreContext& ctx, const json&) -> CommandResult {
    return auth_get_state(ctx);
  });
  table.add_sync("auth_logout", [](const CoreContext& ctx, const json&) -> CommandResult {
    return auth_logout(ctx);
  });
  table.add_sync("set_admin_unlocked",
                 [](const CoreContext& ctx, const json& args) -> CommandResult {
                   return set_admin_unlocked(ctx, args.at("unlocked").get<bool>());
                 });
}

void register_catalog_commands(CommandTable& table) {
  table.add_sync("get_download_catalog",
                 [](const CoreContext& ctx, const json&) { return get_download_catalog(ctx); });
  table.add_sync("get_studios", [](const CoreContext& ctx, const json& args) {
    return get_studios(*ctx.settings, text_arg(args, "search"));
  });
}

Result<DownloadOptions> options_arg(const json& args) {
  // Uses find rather than at because the schema lets this key be absent. Absent and null both give
  // default options.
  auto it = args.find("options");
  if (it == args.end() || it->is_null()) return DownloadOptions{};
  // The strict reader takes text, so the object is written out again and read by the record's own
  // field rules. An object that breaks them comes back as an error, not an exception.
  return parse_json<DownloadOptions>(it->dump());
}

// Runs the handler as blocking work (file system, network), off the
// command pool.
void add_blocking(CommandTable& table, std::string_view name, CommandTable::SyncHandler handler) {
  // The table may run this handler many times, so each task gets its own copy of it, while the
  // call is used once and can be moved.
  table.add(name, [handler = std::move(handler)](Call call) {
    // The runtime pointer is read before the argument is built, so moving the call into the task
    // does not disturb it. The task then owns the context and arguments for as long as the handler
    // needs them.
    call.ctx.runtime->spawn_blocking(
        [handler, call = std::move(call)] { call.respond(handler(call.ctx, call.args)); });
  });
}

CommandResult start_download_command(const CoreContext& ctx, const json& args) {
  Result<DownloadOptions> options = options_arg(args);
  // Bad options end the command here, before start_download has been called.
  if (!options) return fail(options.error());
  // get converts between integer types without a range check: -1 would silently become 2^64-1. The
  // schema's u64 rule is what keeps such values out.
  return start_download(ctx, args.at("studioId").get<std::uint64_t>(),
                        text_arg(args, "downloadPath"), *options);
}

void register_download_commands(CommandTable& table) {
  // The catalog request and the disk checks of a job are blocking work.
  add_blocking(table, "start_download", start_download_command);
  table.add_sync("retry_failed", [](const CoreContext& ctx, const json&) -> CommandResult {
    return JsonText::of(json(retry_failed(ctx)));
  });
}

// The answer of commands that have no data to return: the JSON text true.
CommandResult done() {
  return JsonText::of(json(true));
}

void register_queue_commands(CommandTable& table) {
  table.add_sync("get_queue_status", [](const CoreContext& ctx, const json&) -> CommandResult {
    return JsonText::of(to_json(get_queue_status(*ctx.state)));
  });
  table.add_sync("pause_all", [](const CoreContext& ctx, const json&) {
    pause_all(*ctx.state);
    return done();
  });
  table.add_sync("resume_all", [](const CoreContext& ctx, const json&) {
    resume_all(ctx);
    return done();
  });
  table.add_sync("cancel_all", [](const CoreContext& ctx, const json&) {
    cancel_all(*ctx.state);
    return done();
  });
  table.add_sync("set_concurrent_downloads", [](const CoreContext& ctx, const json& args) {
    set_concurrent_downloads(ctx, args.at("count").get<std::size_t>());
    return done();
  });
  table.add_sync("set_bandwidth_limit", [](const CoreContext& ctx, const json& args) {
    set_bandwidth_limit(*ctx.state, args.at("limitMbps").get<std::uint64_t>());
    return done();
  });
}

void register_area_commands(CommandTable& table) {
  add_blocking(table, "reset_state", [](const CoreContext& ctx, const json&) {
    reset_state(*ctx.state);
    return done();
  });
  add_blocking(table, "clear_files", [](const CoreContext& ctx, const json&) {
    clear_files(*ctx.state);
    return done();
  });
  add_blocking(table, "switch_studio", [](const CoreContext& ctx, const json& args) {
    // Answers with the status the switch itself returned, not with one queried from the shared
    // state afterwards.
    QueueStatus status =
        switch_studio(*ctx.state, args.at("studioId").get<std::uint64_t>(), *ctx.log);
    return CommandResult(JsonText::of(to_json(status)));
  });
}

void register_location_commands(CommandTable& table) {
  add_blocking(table, "set_download_path", [](const CoreContext& ctx, const json& args) {
    set_download_path(*ctx.state, text_arg(args, "downloadPath"), *ctx.log);
    return done();
  });
  add_blocking(table, "check_download_path", [](const CoreContext&, const json& args) {
    DownloadPathCheck check =
        check_download_path(text_arg(args, "downloadPath"), text_arg(args, "studioUrl"));
    return CommandResult(JsonText::of(to_json(check)));
  });
  // The picker answers on its own time; the command's task ends at once.
  table.add("select_folder", [](Call call) {
    // Only the responder moves into the callback, because the call is gone by the time the picker
    // answers.
    call.ctx.shell->pick_folder([respond = std::move(call.respond)](Shell::FolderAnswer answer) {
      if (!answer) return respond(fail(answer.error()));
      // An answer without a value becomes JSON null, and one holding /tmp/a becomes the string
      // "/tmp/a". Errors have already returned above.
      respond(JsonText::of(*answer ? json(**answer) : json(nullptr)));
    });
  });
}

void register_update_commands(CommandTable& table) {
  table.add_sync("check_for_update", [](const CoreContext& ctx, const json&) {
    return check_for_update(*ctx.settings);
  });
  table.add_sync("open_update_download",
                 [](const CoreContext& ctx, const json&) { return open_update_download(ctx); });
}

}  // namespace

// The groups add distinct names, so their order is free. The table keys are string views, so a
// name must outlive the table, as these literals do.
void register_commands(CommandTable& table) {
  register_session_commands(table);
  register_catalog_commands(table);
  register_download_commands(table);
  register_queue_commands(table);
  register_area_commands(table);
  register_location_commands(table);
  register_update_commands(table);
}

}  // namespace orv
