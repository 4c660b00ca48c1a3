// The shell's program runner, shared by every front end.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "base/errno_text.h"
#include "context/shell.h"

// Handed to the child, as systemctl --user needs variables such as XDG_RUNTIME_DIR to find the
// user manager.
extern char** environ;

namespace orv {

namespace {

// Reads until the last write end is closed. A read error also ends it, with the text so far.
std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      return text;
    }
  }
}

}  // namespace

Result<ProgramRun> Shell::run_program(const std::vector<std::string>& argv) {
  if (argv.empty()) return fail("no program to run");
  int pipe_fds[2];
  // O_CLOEXEC closes both pipe ends in the child; the copies made by dup2 below do not carry the
  // flag and stay open as its stdout and stderr.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return fail(errno_text("pipe failed", errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // An empty stdin, so a program that asks a question cannot wait for an answer.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  // The parent's write end is closed next, or read_all would never see the end of the output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    // posix_spawnp returns the error number and need not set errno.
    return fail(errno_text(("cannot run " + argv[0]).c_str(), spawned));
  }
  ProgramRun run;
  // Read before waiting: a child that fills the pipe would block, and waitpid with it.
  run.output = read_all(pipe_fds[0]);
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A program ended by signal 9 gives 137, as in a shell.
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

}  // namespace orv
