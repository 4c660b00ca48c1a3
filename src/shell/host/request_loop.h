// The host's protocol: one JSON request per input line, one answer line per
// request (matched by "id"), handled concurrently. A command's answer may come
// after run() has returned: the loop must outlive every command it started.
#pragma once

#include <cstdio>
#include <string>

#include "commands/command_table.h"
#include "shell/host/line_writer.h"

namespace orv::host {

class RequestLoop {
 public:
  RequestLoop(const CommandTable& table, CoreContext ctx, LineWriter& out)
      : table_(table), ctx_(std::move(ctx)), out_(out) {}

  // Reads lines until end of input. Waits for no command still running: the
  // caller saves and ends the process, abandoning them.
  void run(std::FILE* in);

  // Handles one request line.
  void handle_line(const std::string& line);

 private:
  void answer(const nlohmann::json& id, const CommandResult& result);

  const CommandTable& table_;
  CoreContext ctx_;
  LineWriter& out_;
};

}  // namespace orv::host
