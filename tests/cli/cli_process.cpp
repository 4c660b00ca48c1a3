/*
 * Forks and executes the built programs with an environment of their own. For a command line run,
 * child_env builds the variables, drain collects the output while it asks whether to interrupt,
 * and wait_child then reaps the child, all against one deadline. start_window_app returns while
 * its child still runs, so its PID has to reach stop_process, which ends and reaps it.
 */
#include "cli/cli_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string_view>

extern char** environ;

namespace orv::test {

namespace {

using Clock = std::chrono::steady_clock;

// What the child must not inherit from the runner: its home, settings
// folder, display and session bus.
bool inherited(std::string_view entry) {
  // The "=" is part of each name, so whole names are compared: "DISPLAY=:0" is dropped but
  // "DISPLAY_X=1" would pass. WAYLAND_DISPLAY needs its own entry because the match starts at the
  // front of the text.
  for (std::string_view name :
       {"HOME=", "XDG_CONFIG_HOME=", "XDG_STATE_HOME=", "DISPLAY=", "WAYLAND_DISPLAY=",
        "DBUS_SESSION_BUS_ADDRESS=", "XDG_RUNTIME_DIR="}) {
    if (entry.starts_with(name)) return false;
  }
  return true;
}

std::vector<std::string> child_env(const std::filesystem::path& home,
                                   const CliRunOptions& options) {
  std::vector<std::string> env = {"HOME=" + home.string()};
  for (char** e = environ; *e != nullptr; ++e) {
    if (inherited(*e)) env.emplace_back(*e);
  }
  if (options.on_terminal) env.emplace_back("TERM=xterm");
  // An inherited DISPLAY or bus address is already gone here, so one given in the options is the
  // single entry of that name.
  for (const std::string& extra : options.env) env.push_back(extra);
  return env;
}

// Reads every descriptor until each is at its end or the deadline passes;
// `interrupt` is called between reads.
void drain(std::array<int, 2> fds, std::array<std::string*, 2> into, Clock::time_point deadline,
           const std::function<void()>& interrupt) {
  // Both descriptors are served in one loop because a child that fills one pipe blocks until
  // somebody reads it.
  for (;;) {
    interrupt();
    // Rebuilt each round, since a descriptor that reached its end is now -1. On a terminal the
    // second one is -1 from the start.
    std::vector<pollfd> open;
    for (int fd : fds) {
      if (fd >= 0) open.push_back({fd, POLLIN, 0});
    }
    if (open.empty() || Clock::now() >= deadline) return;
    const auto wait =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Waits at most 20 ms, so `interrupt` is asked again soon even when the child is silent. The 1
    // makes up for the cut to whole milliseconds: with 0.4 ms left, poll gets 1 and not 0, which
    // would spin.
    if (::poll(open.data(), open.size(), std::min<int>(static_cast<int>(wait) + 1, 20)) <= 0) {
      continue;
    }
    for (const pollfd& p : open) {
      if (p.revents == 0) continue;
      const std::size_t which = p.fd == fds[0] ? 0 : 1;
      char buffer[4096];
      const ssize_t got = ::read(p.fd, buffer, sizeof buffer);
      if (got > 0) {
        into[which]->append(buffer, static_cast<std::size_t>(got));
      } else {
        ::close(p.fd);  // EOF, or EIO once a terminal's last writer is gone
        fds[which] = -1;
      }
    }
  }
}

int wait_child(pid_t pid, Clock::time_point deadline) {
  int status = 0;
  // WNOHANG returns 0 while the child runs, which leaves room to check the deadline between naps
  // of 10 ms. Past it the child is killed and reaped, so no zombie stays behind.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    ::usleep(10'000);
  }
  // An exit with 2 gives 2; a death by signal has no exit status and gives -1, as a missed
  // deadline does.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

CliRun run_app_cli(const std::filesystem::path& home, const std::vector<std::string>& args,
                   const CliRunOptions& options) {
  const std::string program = std::string(ORV_TEST_BIN_DIR) + "/orvelle-media-downloader";
  // The pointers in `env` lead into these strings, so they must stay unchanged until execve.
  // Everything is built before the fork, which leaves the child little more than system calls to
  // make.
  std::vector<std::string> env_text = child_env(home, options);
  std::vector<char*> env;
  for (std::string& text : env_text) env.push_back(text.data());
  env.push_back(nullptr);
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  CliRun run;
  // Taken before the child starts and used for reading and waiting alike, so the two share one
  // time budget.
  const Clock::time_point deadline = Clock::now() + options.deadline;
  int out = -1;
  int err = -1;
  pid_t pid = -1;
  if (options.on_terminal) {
    winsize size{};
    size.ws_col = 100;
    size.ws_row = 30;
    pid = ::forkpty(&out, nullptr, nullptr, &size);
    if (pid == 0) {
      ::execve(program.c_str(), argv.data(), env.data());
      ::_exit(127);
    }
  } else {
    // Close-on-exec shuts the original ends in the child at execve; the copies that dup2 puts on 1
    // and 2 do not carry the flag and stay open.
    int out_pipe[2];
    int err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) return run;
    pid = ::fork();
    if (pid == 0) {
      const int null_in = ::open("/dev/null", O_RDONLY);
      ::dup2(null_in, 0);
      ::dup2(out_pipe[1], 1);
      ::dup2(err_pipe[1], 2);
      ::execve(program.c_str(), argv.data(), env.data());
      ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    // The parent's write ends are closed by now. If they were open, the reads would never come to
    // an end of file after the child exits.
    out = out_pipe[0];
    err = err_pipe[0];
  }
  if (pid < 0) return run;
  bool interrupted = false;
  drain({out, err}, {&run.out, &run.err}, deadline, [&] {
    if (interrupted || !options.interrupt_when || !options.interrupt_when()) return;
    ::kill(pid, SIGTERM);
    interrupted = true;
  });
  // The output can end before the process does, so the child still gets what remains of the
  // deadline to exit.
  run.exit_code = wait_child(pid, deadline);
  return run;
}

int start_window_app(const std::filesystem::path& home, const std::vector<std::string>& extra,
                     const std::filesystem::path& log_file) {
  const std::string program = std::string(ORV_TEST_BIN_DIR) + "/orvelle-media-downloader-test";
  CliRunOptions options;
  options.env = extra;
  std::vector<std::string> env_text = child_env(home, options);
  std::vector<char*> env;
  for (std::string& text : env_text) env.push_back(text.data());
  env.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Both outputs share this one open file and its offset, so they follow each other in the log
    // and do not overwrite one another.
    const int log = ::open(log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int null_in = ::open("/dev/null", O_RDONLY);
    ::dup2(null_in, 0);
    ::dup2(log, 1);
    ::dup2(log, 2);
    ::execve(program.c_str(), argv, env.data());
    ::_exit(127);
  }
  return pid;
}

void stop_process(int pid, std::chrono::milliseconds deadline) {
  // start_window_app gives -1 when the fork failed, and kill treats 0 and -1 as groups of
  // processes, not as one child.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  if (wait_child(pid, Clock::now() + deadline) < 0) ::kill(pid, SIGKILL);
}

}  // namespace orv::test
