// Runs the built app's command line once in a temporary HOME, on pipes or on
// a pseudo-terminal, and collects what it printed (tests only).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace orv::test {

struct CliRun {
  int exit_code = -1;  // -1: it did not end by itself before the deadline
  std::string out;     // stdout (on a terminal: everything it printed)
  std::string err;     // stderr (empty on a terminal)
};

struct CliRunOptions {
  bool on_terminal = false;
  std::vector<std::string> env;  // "NAME=value" added to the child's
  std::chrono::milliseconds deadline = std::chrono::seconds(120);
  // Polled while it runs: once it holds, the run gets SIGTERM (as a stopped
  // timer sends it).
  std::function<bool()> interrupt_when;
};

// Runs the app with `args` and HOME=`home`, without a display, a session bus
// or the runner's settings folder unless `options.env` names them.
CliRun run_app_cli(const std::filesystem::path& home, const std::vector<std::string>& args,
                   const CliRunOptions& options = {});

// Starts the test build of the window with HOME=`home` and `env` added,
// its output in `log_file`; returns its PID (-1 when it could not start).
int start_window_app(const std::filesystem::path& home, const std::vector<std::string>& env,
                     const std::filesystem::path& log_file);

// Ends a process this test started: SIGTERM, then SIGKILL after `deadline`.
void stop_process(int pid, std::chrono::milliseconds deadline = std::chrono::seconds(15));

}  // namespace orv::test
