#include "commands/commands.h"

#include <array>

#include "auth/session.h"
#include "backup/job_receipt.h"
#include "backup/receipt_opening.h"
#include "backup/repair.h"
#include "backup/verify_backup.h"
#include "commands/download_folder.h"
#include "download/clear_files.h"
#include "download/download_location.h"
#include "download/failure_reason.h"
#include "download/queue_controls.h"
#include "download/queue_status.h"
#include "download/start_download.h"
#include "download/studio_catalog.h"
#include "download/studio_switch.h"
#include "json/json_reader.h"
#include "schedule/backup_schedule.h"
#include "service/sign_in.h"
#include "service/studio_search.h"
#include "update/update_check.h"

namespace orv {

namespace {

using nlohmann::json;

// Arguments have been checked against the command's schema before a handler runs.
std::string text_arg(const json& args, const char* key) {
  return args.at(key).get<std::string>();
}

CommandResult done() {
  return JsonText::of(json(true));
}

// A handler whose return value is the answer.
using Answer = CommandResult (*)(const CoreContext&, const json&);

template <Answer answer>
void answer_with(Call call) {
  call.respond(answer(call.ctx, call.args));
}

// Session: sign-in and the session check ask the service; every change is
// written to the credential file.

CommandResult login(const CoreContext& ctx, const json& args) {
  return auth_login(ctx, text_arg(args, "email"), text_arg(args, "password"));
}

CommandResult auth_state(const CoreContext& ctx, const json&) {
  return auth_get_state(ctx);
}

CommandResult logout(const CoreContext& ctx, const json&) {
  return auth_logout(ctx);
}

CommandResult admin_unlocked(const CoreContext& ctx, const json& args) {
  return set_admin_unlocked(ctx, args.at("unlocked").get<bool>());
}

// Catalog and jobs: the catalog request and the disk checks of a job.

CommandResult download_catalog(const CoreContext& ctx, const json&) {
  return get_download_catalog(ctx);
}

CommandResult studios(const CoreContext& ctx, const json& args) {
  return get_studios(*ctx.settings, text_arg(args, "search"));
}

Result<DownloadOptions> options_arg(const json& args) {
  auto it = args.find("options");
  if (it == args.end() || it->is_null()) return DownloadOptions{};
  return parse_json<DownloadOptions>(it->dump());
}

CommandResult start_job(const CoreContext& ctx, const json& args) {
  Result<DownloadOptions> options = options_arg(args);
  if (!options) return fail(options.error());
  return start_download(ctx, args.at("studioId").get<std::uint64_t>(),
                        text_arg(args, "downloadPath"), *options, receipt_at_job_end(ctx));
}

CommandResult retry(const CoreContext& ctx, const json&) {
  return JsonText::of(json(retry_failed(ctx)));
}

CommandResult switch_to_studio(const CoreContext& ctx, const json& args) {
  QueueStatus status =
      switch_studio(*ctx.state, *ctx.paths, *ctx.log, args.at("studioId").get<std::uint64_t>());
  return JsonText::of(to_json(status));
}

// Queue controls: memory only; a processor or a save they start is a task of
// its own.

CommandResult queue_status(const CoreContext& ctx, const json&) {
  return JsonText::of(to_json(get_queue_status(*ctx.state)));
}

CommandResult failed_files(const CoreContext& ctx, const json&) {
  return ctx.state->download_area.with(
      [](const DownloadManagerState& area) { return failed_files_of(area); });
}

CommandResult pause(const CoreContext& ctx, const json&) {
  pause_all(ctx);
  return done();
}

CommandResult resume(const CoreContext& ctx, const json&) {
  resume_all(ctx);
  return done();
}

CommandResult cancel(const CoreContext& ctx, const json&) {
  cancel_all(ctx);
  return done();
}

CommandResult concurrent_downloads(const CoreContext& ctx, const json& args) {
  set_concurrent_downloads(ctx, args.at("count").get<std::uint64_t>());
  return done();
}

CommandResult bandwidth_limit(const CoreContext& ctx, const json& args) {
  set_bandwidth_limit(ctx, args.at("limitMbps").get<std::uint64_t>());
  return done();
}

// The download area's files.

CommandResult reset(const CoreContext& ctx, const json&) {
  reset_state(*ctx.state, *ctx.paths);
  return done();
}

CommandResult clear(const CoreContext& ctx, const json&) {
  clear_files(*ctx.state, *ctx.paths);
  return done();
}

CommandResult download_path(const CoreContext& ctx, const json& args) {
  set_download_path(*ctx.state, *ctx.paths, *ctx.log, text_arg(args, "downloadPath"));
  return done();
}

CommandResult check_path(const CoreContext& ctx, const json& args) {
  DownloadPathCheck check = check_download_path(text_arg(args, "downloadPath"),
                                                text_arg(args, "studioUrl"), ctx.paths->home);
  return JsonText::of(to_json(check));
}

// The picker answers on its own time; the command's task ends at once. It
// opens where the downloads go, so the user starts from the folder they know.
void select_folder(Call call) {
  const std::string start = picker_start_folder(call.ctx);
  call.ctx.shell->pick_folder(start,
                              [respond = std::move(call.respond)](Shell::FolderAnswer answer) {
                                if (!answer) return respond(fail(answer.error()));
                                respond(JsonText::of(*answer ? json(**answer) : json(nullptr)));
                              });
}

// Takes no path: only the folder the core keeps is shown.
CommandResult open_folder(const CoreContext& ctx, const json&) {
  return open_download_folder(ctx);
}

// The backup against the catalog: both ask the service and walk the folder.

CommandResult verify(const CoreContext& ctx, const json& args) {
  Result<DownloadOptions> options = options_arg(args);
  if (!options) return fail(options.error());
  return verify_backup(ctx, *options);
}

CommandResult repair(const CoreContext& ctx, const json& args) {
  Result<DownloadOptions> options = options_arg(args);
  if (!options) return fail(options.error());
  return repair_backup(ctx, *options);
}

CommandResult open_receipt(const CoreContext& ctx, const json& args) {
  return open_backup_receipt(ctx, text_arg(args, "path"));
}

// Updates: both ask the update server.

CommandResult update_check(const CoreContext& ctx, const json&) {
  return check_for_update(*ctx.settings);
}

CommandResult update_download(const CoreContext& ctx, const json&) {
  return open_update_download(ctx);
}

// Unattended backups: the systemd user timer and the last run's record.

CommandResult backup_schedule(const CoreContext& ctx, const json&) {
  return get_backup_schedule(ctx);
}

CommandResult change_backup_schedule(const CoreContext& ctx, const json& args) {
  const std::string name = text_arg(args, "schedule");
  std::optional<BackupSchedule> schedule = schedule_named(name);
  if (!schedule) return fail("Unknown backup schedule: " + name);
  return set_backup_schedule(ctx, *schedule);
}

constexpr ArgSpec kLogin[] = {{"email", ArgType::string}, {"password", ArgType::string}};
constexpr ArgSpec kAdmin[] = {{"unlocked", ArgType::boolean}};
constexpr ArgSpec kSearch[] = {{"search", ArgType::string}};
constexpr ArgSpec kStart[] = {
    {"studioId", ArgType::u64}, {"downloadPath", ArgType::string}, {"options", ArgType::options}};
constexpr ArgSpec kStudio[] = {{"studioId", ArgType::u64}};
constexpr ArgSpec kCount[] = {{"count", ArgType::usize}};
constexpr ArgSpec kLimit[] = {{"limitMbps", ArgType::u64}};
constexpr ArgSpec kPath[] = {{"downloadPath", ArgType::string}};
constexpr ArgSpec kSchedule[] = {{"schedule", ArgType::string}};
constexpr ArgSpec kFilter[] = {{"options", ArgType::options}};
constexpr ArgSpec kReceipt[] = {{"path", ArgType::string}};
constexpr ArgSpec kCheckPath[] = {{"downloadPath", ArgType::string},
                                  {"studioUrl", ArgType::string}};

constexpr RunsOn kPool = RunsOn::pool;
constexpr RunsOn kBlocking = RunsOn::blocking;

// Anything that may wait on the network or the disk is blocking work; the
// pool keeps the commands that only touch memory or hand off without waiting.
constexpr std::array<CommandSpec, 29> kCommands = {{
    {"auth_login", kLogin, kBlocking, answer_with<login>},
    {"auth_get_state", {}, kBlocking, answer_with<auth_state>},
    {"auth_logout", {}, kBlocking, answer_with<logout>},
    {"set_admin_unlocked", kAdmin, kBlocking, answer_with<admin_unlocked>},
    {"get_download_catalog", {}, kBlocking, answer_with<download_catalog>},
    {"get_studios", kSearch, kBlocking, answer_with<studios>},
    {"start_download", kStart, kBlocking, answer_with<start_job>},
    {"retry_failed", {}, kBlocking, answer_with<retry>},
    {"switch_studio", kStudio, kBlocking, answer_with<switch_to_studio>},
    {"get_queue_status", {}, kPool, answer_with<queue_status>},
    {"get_failed_files", {}, kPool, answer_with<failed_files>},
    {"pause_all", {}, kBlocking, answer_with<pause>},
    {"resume_all", {}, kBlocking, answer_with<resume>},
    {"cancel_all", {}, kBlocking, answer_with<cancel>},
    {"reset_state", {}, kBlocking, answer_with<reset>},
    {"clear_files", {}, kBlocking, answer_with<clear>},
    {"set_concurrent_downloads", kCount, kBlocking, answer_with<concurrent_downloads>},
    {"set_bandwidth_limit", kLimit, kBlocking, answer_with<bandwidth_limit>},
    {"set_download_path", kPath, kBlocking, answer_with<download_path>},
    {"check_download_path", kCheckPath, kBlocking, answer_with<check_path>},
    {"select_folder", {}, kBlocking, select_folder},
    {"open_download_folder", {}, kBlocking, answer_with<open_folder>},
    {"check_for_update", {}, kBlocking, answer_with<update_check>},
    {"open_update_download", {}, kBlocking, answer_with<update_download>},
    {"get_backup_schedule", {}, kBlocking, answer_with<backup_schedule>},
    {"set_backup_schedule", kSchedule, kBlocking, answer_with<change_backup_schedule>},
    {"verify_backup", kFilter, kBlocking, answer_with<verify>},
    {"repair_backup", kFilter, kBlocking, answer_with<repair>},
    {"open_backup_receipt", kReceipt, kBlocking, answer_with<open_receipt>},
}};

// A row added without a placement does not build. (A handler's address is
// not a constant under the sanitizers, so a unit test checks that each row
// has one.)
static_assert(std::ranges::all_of(kCommands, [](const CommandSpec& command) {
  return command.runs_on == kPool || command.runs_on == kBlocking;
}));

}  // namespace

std::span<const CommandSpec> command_specs() {
  return kCommands;
}

void register_commands(CommandTable& table) {
  for (const CommandSpec& command : kCommands) table.add(command.name, command.handler);
}

}  // namespace orv
