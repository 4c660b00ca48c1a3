#include "shell/cli/cli_main.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/core.h"
#include "orv/build_settings.h"
#include "runtime/core_paths.h"
#include "shell/cli/backup_run.h"
#include "shell/cli/bus_notice.h"
#include "shell/cli/cli_log.h"
#include "shell/cli/handoff.h"
#include "shell/cli/run_record.h"
#include "shell/cli/verify_run.h"

namespace orv::cli {

namespace {

std::atomic<bool> g_stop{false};

void on_stop_signal(int) {
  g_stop.store(true);
}

// Ctrl-C or a stopped timer ends the run between two polls, with a save:
// the files in transfer keep their part files for the next run.
void catch_stop_signals() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

std::string current_folder() {
  std::error_code error;
  const std::filesystem::path cwd = std::filesystem::current_path(error);
  return error ? std::string() : cwd.string();
}

std::vector<std::string_view> arguments_of(int argc, char** argv) {
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

void report(const RunOutcome& outcome) {
  if (!outcome.report.empty()) {
    std::printf("%s\n", outcome.report.c_str());
    std::fflush(stdout);
  }
  if (!outcome.receipt.empty()) {
    std::printf("Receipt: %s\n", outcome.receipt.c_str());
    std::fflush(stdout);
  }
  if (outcome.exit_status == kCannotRun) {
    std::fprintf(stderr, "%s: cannot run: %s\n", kProgram, outcome.problem.c_str());
  }
  for (const FailedFile& file : outcome.failed) {
    std::fprintf(stderr, "%s: not in the backup: %s: %s\n", kProgram, file.path.c_str(),
                 file.error.c_str());
  }
  std::fflush(stderr);
}

// What a backup leaves when it ends: the record the page shows and the
// desktop's notice.
void end_unattended_run(const CorePaths& paths, const RunOutcome& outcome, Log& log) {
  record_last_run(paths, outcome, log);
  send_bus_notice(run_end_notice(outcome));
}

int run_with_core(const CliArgs& args, Core& core, const std::shared_ptr<CliShell>& shell,
                  Log& log) {
  // The run's end is one notice, sent here once the job has settled, so the
  // process never ends in the middle of sending it.
  CoreContext ctx = core.context(shell);
  std::unique_ptr<ProgressDisplay> display = display_for(stdout);
  CliArgs run_args = args;
  if (run_args.folder) run_args.folder = folder_in(*run_args.folder, current_folder());
  RunOutcome outcome = args.mode == CliMode::backup
                           ? run_backup(core.commands(), ctx, *shell, run_args, *display, g_stop)
                           : run_verify(core.commands(), ctx, run_args);
  core.save();
  if (args.mode == CliMode::backup) end_unattended_run(*ctx.paths, outcome, log);
  report(outcome);
  return outcome.exit_status;
}

}  // namespace

bool wants_command_line(int argc, char**) {
  return argc > 1;
}

int run_cli(int argc, char** argv) {
  const std::vector<std::string_view> words = arguments_of(argc, argv);
  Result<CliArgs> args = parse_cli_args(words);
  if (!args) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, args.error().c_str(), kProgram);
    return kCannotRun;
  }
  if (args->mode == CliMode::help) {
    std::fputs(usage_text(kProgram).c_str(), stdout);
    return 0;
  }
  if (args->mode == CliMode::version) {
    std::printf("%s %s\n", build::kProductName, build::kVersion);
    return 0;
  }
  catch_stop_signals();
  auto log = std::make_shared<CliLog>();
  Core::Started started = Core::start({.service_settings_file = args->settings_file}, log);
  if (started.refusal == Core::Refusal::bad_settings) {
    std::fprintf(stderr, "%s: cannot run: cannot read the service settings file %s: %s\n", kProgram,
                 args->settings_file.c_str(), started.problem.c_str());
    return kCannotRun;
  }
  if (started.refusal == Core::Refusal::already_running) {
    // The running copy owns the queue: it runs the job, and this one waits
    // for its outcome.
    HandOff handed = hand_off_to_running_copy(argc, argv);
    if (handed.reached) return handed.exit_status;
    RunOutcome refused;
    refused.problem = handed.problem;
    // The record and the notice are files and calls of their own: the
    // copy holding the lock is not disturbed.
    if (args->mode == CliMode::backup) end_unattended_run(resolve_core_paths(), refused, *log);
    report(refused);
    return kCannotRun;
  }
  // Never destroyed: the caller ends the process without waiting for the
  // transfers and timers still running (their part files stay for the next
  // run), as the window and the host do.
  Core* core = started.core.release();
  return run_with_core(*args, *core, std::make_shared<CliShell>(), *log);
}

}  // namespace orv::cli
