/*
 * Runs a command line forwarded by another process as a job on a detached thread. start_handed_job
 * checks the arguments on the calling thread, takes a reference on the command line object and
 * starts run_job. The job's events go to the window and to a watcher, while its printed lines go
 * back through the command line object. When the job ends, an idle callback sets the exit status
 * and drops the reference, which has kept the forwarding process waiting until then.
 */
#include "shell/cli/handed_job.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "context/event_names.h"
#include "shell/cli/backup_run.h"
#include "shell/cli/cli_main.h"
#include "shell/cli/run_record.h"
#include "shell/cli/tee_shell.h"
#include "shell/cli/verify_run.h"

namespace orv::cli {

namespace {

// A job handed over is not stopped from here: the window shows it, and the
// user stops it there.
const std::atomic<bool> kNeverStopped{false};

std::vector<std::string> arguments_of(GApplicationCommandLine* command_line) {
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
  std::vector<std::string> words;
  // Index 0 is the program's name, so the words start at 1.
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  g_strfreev(argv);
  return words;
}

Result<CliArgs> parse(GApplicationCommandLine* command_line) {
  const std::vector<std::string> words = arguments_of(command_line);
  // The views borrow from `words`, which must outlive the parse.
  std::vector<std::string_view> views(words.begin(), words.end());
  return parse_cli_args(views);
}

void print(GApplicationCommandLine* command_line, const std::string& line) {
  g_application_command_line_print(command_line, "%s\n", line.c_str());
}

void print_error(GApplicationCommandLine* command_line, const std::string& line) {
  g_application_command_line_printerr(command_line, "%s: %s\n", kProgram, line.c_str());
}

// Plain lines on the forwarding process's stdout: whether that is a
// terminal is not known here.
class ForwardedLines : public ProgressDisplay {
 public:
  explicit ForwardedLines(GApplicationCommandLine* command_line) : command_line_(command_line) {}
  void file_done(const std::string& name) override { print(command_line_, "done: " + name); }
  void file_failed(const std::string& name, const std::string& error) override {
    print(command_line_, "failed: " + name + ": " + error);
  }
  // The running figures are dropped here; the totals come once, in finish.
  void update(const ProgressFigures&, std::uint64_t) override {}
  void finish(const ProgressFigures& figures) override {
    print(command_line_, summary_line(figures));
  }

 private:
  GApplicationCommandLine* command_line_;
};

// Allocated by run_job and freed by end_handed_job, which runs on another thread.
struct Ending {
  GApplicationCommandLine* command_line;
  int status;
};

// The reply to the forwarding process goes out when the last reference
// goes, on the main context that received the call.
gboolean end_handed_job(gpointer data) {
  std::unique_ptr<Ending> ending(static_cast<Ending*>(data));
  // The status must be set before the unref, which may be the one that sends the reply.
  g_application_command_line_set_exit_status(ending->command_line, ending->status);
  g_object_unref(ending->command_line);
  // Removes the idle source after one run; a second run would use the freed Ending and drop a
  // reference it does not hold.
  return G_SOURCE_REMOVE;
}

void report(GApplicationCommandLine* command_line, const RunOutcome& outcome) {
  if (!outcome.report.empty()) print(command_line, outcome.report);
  if (outcome.exit_status == kCannotRun)
    print_error(command_line, "cannot run: " + outcome.problem);
  for (const FailedFile& file : outcome.failed) {
    print_error(command_line, "not in the backup: " + file.path + ": " + file.error);
  }
}

void run_job(GApplicationCommandLine* command_line, const CommandTable& table, CoreContext ctx,
             CliArgs args) {
  auto watcher = std::make_shared<CliShell>();
  // `ctx` is this job's own copy, so the tee replaces the shell for this job only.
  ctx.shell = std::make_shared<TeeShell>(ctx.shell, watcher);
  ForwardedLines display(command_line);
  if (args.mode == CliMode::backup) {
    // Sent through the tee, so the window's page hears of a backup it did not start itself.
    ctx.shell->emit(event::kBackupStarted, JsonText::of(nlohmann::json::object()));
  }
  RunOutcome outcome = args.mode == CliMode::backup
                           ? run_backup(table, ctx, *watcher, args, display, kNeverStopped)
                           : run_verify(table, ctx, args);
  if (args.mode == CliMode::backup) record_last_run(*ctx.paths, outcome, *ctx.log);
  report(command_line, outcome);
  // The last use of `command_line` on this thread: once the callback is queued, the main loop may
  // drop the reference at any moment, so all printing must come before.
  g_idle_add(end_handed_job, new Ending{command_line, outcome.exit_status});
}

}  // namespace

// The program's name is not counted, so a start without options gives no words and asks for the
// window.
bool asks_for_a_job(GApplicationCommandLine* command_line) {
  return !arguments_of(command_line).empty();
}

int start_handed_job(GApplicationCommandLine* command_line, const CommandTable& table,
                     CoreContext ctx) {
  Result<CliArgs> args = parse(command_line);
  if (!args || args->mode == CliMode::help || args->mode == CliMode::version) {
    // The forwarding process answers these itself; anything else is refused.
    print_error(command_line, args ? "nothing to hand over" : args.error());
    return kCannotRun;
  }
  if (args->folder) {
    // A relative folder is meant from where the command was typed, so folder_in gets the
    // forwarding process's working folder and not this one's. GLib may have none to give, which is
    // passed on as an empty string.
    const gchar* cwd = g_application_command_line_get_cwd(command_line);
    args->folder = folder_in(*args->folder, cwd != nullptr ? cwd : "");
  }
  print(command_line, "Handed to the running window.");
  // Taken before the thread starts, so the object is still alive for the job after the handler has
  // returned.
  g_object_ref(command_line);
  // The table is passed by reference and must outlive the detached thread; the context and the
  // arguments are moved into it and are not to be used here afterwards.
  std::thread(run_job, command_line, std::cref(table), std::move(ctx), std::move(*args)).detach();
  return kAllInBackup;  // replaced by the job's own status when it ends
}

}  // namespace orv::cli
