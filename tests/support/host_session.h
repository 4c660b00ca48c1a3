// orvelle-core-host kept running with its stdin open, for tests that talk to
// it while transfers run (the host exits at the end of its input without
// waiting for the commands and transfers still running).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace orv::test {

struct HostOptions {
  // Every write to a file fails as on a full disk (a file size limit of 0,
  // which binds root too). Stdout and stderr are pipes and keep working.
  bool no_room_for_files = false;
  // File modes bind the host even when the test runs as root (see
  // support/file_modes.h): a read-only folder stops its writes.
  bool modes_bind = false;
};

class HostSession {
 public:
  // Writes `settings` to a file in `home` and starts the host with HOME=`home`.
  HostSession(const std::filesystem::path& home, const nlohmann::json& settings,
              HostOptions options = {});
  ~HostSession();
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  // Sends a command and waits for its answer line (null when none comes).
  nlohmann::json call(const std::string& cmd,
                      const nlohmann::json& args = nlohmann::json::object());

  // Sends a command without waiting; returns its id (0 when it could not be sent).
  int send(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object());
  // Sends one input line as it is; false when it could not be sent.
  bool send_line(const std::string& line);
  // The answer line with this id received so far (null when none yet).
  nlohmann::json answer(int id);

  // How many answer lines (lines with an "id", null for a line that was no
  // request) were received so far.
  std::size_t answers();
  // Every output line so far, as printed.
  std::vector<std::string> output();

  // Every event line with this name received so far.
  std::vector<nlohmann::json> events(const std::string& name);

  // Ends the host at once (SIGKILL), as a crash would.
  void kill();

  // Ends the input and waits for the host to exit (killing it after the
  // fixtures' deadline); everything it wrote is read then.
  void finish();

  // Ends the input and leaves the host running.
  void end_input();
  // The host's exit status once it has exited by itself, waiting up to
  // `deadline`; nullopt while it still runs, or when a signal ended it.
  std::optional<int> exit_status(std::chrono::milliseconds deadline);

  // The host's stderr lines so far (they are passed on to the test's stderr).
  std::vector<std::string> log_lines();

 private:
  void read_lines();
  void read_log();

  pid_t pid_ = -1;
  int in_ = -1;
  std::FILE* out_ = nullptr;
  std::FILE* err_ = nullptr;
  std::thread reader_;
  std::thread log_reader_;
  std::mutex lock_;
  std::vector<nlohmann::json> lines_;
  std::vector<std::string> raw_lines_;
  std::vector<std::string> log_lines_;
  int last_id_ = 0;
  std::optional<int> exit_code_;
};

}  // namespace orv::test
