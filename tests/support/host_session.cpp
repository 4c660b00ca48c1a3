/*
 * Starts the host as a child process behind three pipes and talks to it line by line while it
 * runs. One thread reads its stdout as JSON and another its stderr; both append to lists under
 * lock_, from which the query methods copy. call is a send followed by polling for the answer with
 * the same id. lock_ does not cover the input descriptor, the pid or the last id, so sending,
 * ending and waiting for the host belong to one thread.
 */
#include "support/host_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "support/file_modes.h"
#include "support/sandbox.h"

extern char** environ;

namespace orv::test {

using nlohmann::json;
namespace fs = std::filesystem;

HostSession::HostSession(const fs::path& home, const json& settings, HostOptions options) {
  // A host that has exited makes a write to its input fail with EPIPE
  // instead of ending the test.
  ::signal(SIGPIPE, SIG_IGN);
  const fs::path settings_file = home / "host-settings.json";
  // The temporary stream closes at the end of this statement, so the settings are written out
  // before the host starts.
  std::ofstream(settings_file) << settings.dump();
  int to_host[2];
  int from_host[2];
  int log_from_host[2];
  // Close-on-exec keeps the pipes' original descriptors out of the host; the copies dup2 makes at
  // 0, 1 and 2 stay open. If the host inherited the write end of its own stdin, it would never see
  // the end of its input.
  if (::pipe2(to_host, O_CLOEXEC) != 0 || ::pipe2(from_host, O_CLOEXEC) != 0 ||
      ::pipe2(log_from_host, O_CLOEXEC) != 0) {
    return;
  }
  const std::string program = std::string(ORV_TEST_BIN_DIR) + "/orvelle-core-host";
  // Built before the fork: the child only duplicates descriptors and execs.
  std::vector<std::string> env_text = {"HOME=" + home.string()};
  // The user's settings folder follows HOME too, never the runner's own.
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (!entry.starts_with("HOME=") && !entry.starts_with("XDG_CONFIG_HOME=")) {
      env_text.emplace_back(entry);
    }
  }
  std::vector<char*> env;
  // These pointers lead into the strings of env_text, which must not change from here until the
  // exec.
  for (std::string& text : env_text) env.push_back(text.data());
  env.push_back(nullptr);
  const char* argv[] = {program.c_str(), settings_file.c_str(), nullptr};
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(to_host[0], 0);
    ::dup2(from_host[1], 1);
    ::dup2(log_from_host[1], 2);
    ::signal(SIGPIPE, SIG_DFL);
    // The size limit and an ignored signal both survive exec, so setting them in the child binds
    // the host and leaves the test alone.
    if (options.no_room_for_files) {
      const rlimit none{0, 0};
      ::setrlimit(RLIMIT_FSIZE, &none);
      ::signal(SIGXFSZ, SIG_IGN);  // a write fails with EFBIG instead
    }
    // Exit code 126 tells a failed drop from a failed exec, which gives 127. _exit keeps the child
    // from running the test's own exit handlers.
    if (options.modes_bind && !drop_mode_overrides_before_exec()) ::_exit(126);
    ::execve(program.c_str(), const_cast<char* const*>(argv), env.data());
    ::_exit(127);
  }
  ::close(to_host[0]);
  ::close(from_host[1]);
  ::close(log_from_host[1]);
  in_ = to_host[1];
  out_ = ::fdopen(from_host[0], "r");
  err_ = ::fdopen(log_from_host[0], "r");
  // The parent has closed its copies of the write ends, so both readers reach end of file once the
  // host is gone.
  reader_ = std::thread([this] { read_lines(); });
  log_reader_ = std::thread([this] { read_log(); });
}

HostSession::~HostSession() {
  // Joins the readers first, as they use both streams until they end.
  finish();
  if (out_ != nullptr) std::fclose(out_);
  if (err_ != nullptr) std::fclose(err_);
}

void HostSession::finish() {
  // The order matters: end of input lets the host exit by itself, kill does nothing more once
  // exit_status has reaped it, and the joins return because the pipes have then ended.
  end_input();
  (void)exit_status(std::chrono::seconds(20));
  kill();  // still running after the deadline
  if (reader_.joinable()) reader_.join();
  if (log_reader_.joinable()) log_reader_.join();
}

void HostSession::end_input() {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

std::optional<int> HostSession::exit_status(std::chrono::milliseconds deadline) {
  if (pid_ > 0) {
    int status = 0;
    if (!wait_for([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, deadline)) {
      return std::nullopt;
    }
    // A child can be reaped only once. The code is kept for later calls, and the pid is forgotten
    // because the system may give it to another process.
    pid_ = -1;
    if (WIFEXITED(status)) exit_code_ = WEXITSTATUS(status);
  }
  return exit_code_;
}

void HostSession::kill() {
  end_input();
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  // The status is dropped, so exit_status gives nullopt after a kill.
  pid_ = -1;
}

json HostSession::call(const std::string& cmd, const json& args) {
  const int id = send(cmd, args);
  if (id == 0) return nullptr;
  json found;
  wait_for([&] {
    found = answer(id);
    return !found.is_null();
  });
  return found;
}

int HostSession::send(const std::string& cmd, const json& args) {
  // Ids start at 1, which leaves 0 free to mean that sending failed.
  const int id = ++last_id_;
  return send_line(json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump()) ? id : 0;
}

bool HostSession::send_line(const std::string& line) {
  const std::string text = line + "\n";
  // A write that takes only part of the line counts as a failure too.
  return in_ >= 0 && ::write(in_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

json HostSession::answer(int id) {
  std::lock_guard hold(lock_);
  for (const json& line : lines_) {
    if (line.contains("id") && line["id"] == id) return line;
  }
  return nullptr;
}

std::size_t HostSession::answers() {
  std::lock_guard hold(lock_);
  return static_cast<std::size_t>(std::count_if(
      lines_.begin(), lines_.end(), [](const json& line) { return line.contains("id"); }));
}

std::vector<std::string> HostSession::output() {
  std::lock_guard hold(lock_);
  return raw_lines_;
}

std::vector<json> HostSession::events(const std::string& name) {
  std::lock_guard hold(lock_);
  std::vector<json> out;
  for (const json& line : lines_) {
    if (line.contains("event") && line["event"] == name) out.push_back(line);
  }
  return out;
}

std::vector<std::string> HostSession::log_lines() {
  std::lock_guard hold(lock_);
  return log_lines_;
}

void HostSession::read_log() {
  char* buffer = nullptr;
  std::size_t capacity = 0;
  ssize_t length = 0;
  while (err_ != nullptr && (length = ::getline(&buffer, &capacity, err_)) > 0) {
    std::fwrite(buffer, 1, static_cast<std::size_t>(length), stderr);
    std::string line(buffer, static_cast<std::size_t>(length));
    if (line.ends_with('\n')) line.pop_back();
    // Locked only after the blocking read, so queries never wait for the host to print.
    std::lock_guard hold(lock_);
    log_lines_.push_back(std::move(line));
  }
  std::free(buffer);
}

void HostSession::read_lines() {
  char* buffer = nullptr;
  std::size_t capacity = 0;
  ssize_t length = 0;
  while (out_ != nullptr && (length = ::getline(&buffer, &capacity, out_)) > 0) {
    std::string raw(buffer, static_cast<std::size_t>(length));
    if (raw.ends_with('\n')) raw.pop_back();
    json line = json::parse(raw, nullptr, false);
    // Both lists grow under one lock, so an index means the same line in each.
    std::lock_guard hold(lock_);
    lines_.push_back(std::move(line));
    raw_lines_.push_back(std::move(raw));
  }
  std::free(buffer);
}

}  // namespace orv::test
