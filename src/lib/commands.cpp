#include "lib/commands.h"

#include "auth/session.h"
#include "auth/sign_in.h"
#include "catalog/catalog_fetch.h"
#include "catalog/start_download.h"
#include "catalog/studio_search.h"
#include "download/failure.h"
#include "download/queue_status.h"
#include "state/json_reader.h"
#include "update/update_check.h"

namespace orv {

namespace {

using nlohmann::json;

// Arguments have been checked against the command's schema before a handler runs.
std::string text_arg(const json& args, const char* key) {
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
  auto it = args.find("options");
  if (it == args.end() || it->is_null()) return DownloadOptions{};
  return parse_json<DownloadOptions>(it->dump());
}

CommandResult start_download_command(const CoreContext& ctx, const json& args) {
  Result<DownloadOptions> options = options_arg(args);
  if (!options) return fail(options.error());
  return start_download(ctx, args.at("studioId").get<std::uint64_t>(),
                        text_arg(args, "downloadPath"), *options);
}

void register_download_commands(CommandTable& table) {
  // The catalog request and the disk checks of a job are blocking work.
  table.add("start_download", [](Call call) {
    call.ctx.runtime->spawn_blocking(
        [call = std::move(call)] { call.respond(start_download_command(call.ctx, call.args)); });
  });
  table.add_sync("retry_failed", [](const CoreContext& ctx, const json&) -> CommandResult {
    return JsonText::of(json(retry_failed(ctx)));
  });
}

void register_queue_commands(CommandTable& table) {
  table.add_sync("get_queue_status", [](const CoreContext& ctx, const json&) -> CommandResult {
    return JsonText::of(to_json(get_queue_status(*ctx.state)));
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

void register_commands(CommandTable& table) {
  register_session_commands(table);
  register_catalog_commands(table);
  register_download_commands(table);
  register_queue_commands(table);
  register_update_commands(table);
}

}  // namespace orv
