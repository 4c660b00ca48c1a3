#include "shell/cli/cli_main.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/job_notices.h"
#include "orv/build_settings.h"
#include "schedule/last_run.h"
#include "shell/cli/backup_run.h"
#include "shell/cli/cli_log.h"
#include "shell/cli/handoff.h"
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

std::vector<std::string_view> arguments_of(int argc, char** argv) {
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

void report(const RunOutcome& outcome) {
  if (outcome.exit_status == kCannotRun) {
    std::fprintf(stderr, "%s: cannot run: %s\n", kProgram, outcome.problem.c_str());
  }
  for (const FailedFile& file : outcome.failed) {
    std::fprintf(stderr, "%s: not in the backup: %s: %s\n", kProgram, file.path.c_str(),
                 file.error.c_str());
  }
  std::fflush(stderr);
}

std::uint64_t wall_clock_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

void record_last_run(const CorePaths& paths, const RunOutcome& outcome, Log& log) {
  LastRun run{wall_clock_ms(),
              outcome.exit_status,
              outcome.figures.files_done,
              outcome.figures.files_failed,
              outcome.figures.files_total,
              outcome.problem};
  Status written = write_last_run(paths, run);
  if (!written) log.warning("cannot record the last backup run: " + written.error());
}

int run_with_core(const CliArgs& args, Core& core, const std::shared_ptr<CliShell>& shell,
                  Log& log) {
  CoreContext ctx = core.context(nullptr);
  ctx.shell = std::make_shared<NoticingShell>(shell, ctx.state);
  std::unique_ptr<ProgressDisplay> display = display_for(stdout);
  RunOutcome outcome = args.mode == CliMode::backup
                           ? run_backup(core.commands(), ctx, *shell, args, *display, g_stop)
                           : run_verify(core.commands(), ctx, args);
  core.save();
  if (args.mode == CliMode::backup) record_last_run(*ctx.paths, outcome, log);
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
    if (!handed.reached) {
      std::fprintf(stderr, "%s: cannot run: %s\n", kProgram, handed.problem.c_str());
      return kCannotRun;
    }
    return handed.exit_status;
  }
  return run_with_core(*args, *started.core, std::make_shared<CliShell>(), *log);
}

}  // namespace orv::cli
