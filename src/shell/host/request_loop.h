// The host's protocol: one JSON request per input line, one answer line per
// request (matched by "id"), handled concurrently.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>

#include "commands/command_table.h"
#include "shell/host/line_writer.h"

namespace orv::host {

class RequestLoop {
 public:
  RequestLoop(const CommandTable& table, CoreContext ctx, LineWriter& out)
      : table_(table), ctx_(std::move(ctx)), out_(out) {}

  // Reads lines until end of input, then waits for the answers of the
  // commands already received (not for background work they started).
  void run(std::FILE* in);

  // Handles one request line.
  void handle_line(const std::string& line);

 private:
  void answer(const nlohmann::json& id, const CommandResult& result);
  void finish_one();

  const CommandTable& table_;
  CoreContext ctx_;
  LineWriter& out_;
  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t in_flight_ = 0;
};

}  // namespace orv::host
