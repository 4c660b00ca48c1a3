// orvelle-core-host: the core's commands over JSON lines on stdin/stdout, for
// automation, end-to-end tests and debugging.
//
//   orvelle-core-host [settings.json]
//   in:  {"id": 7, "cmd": "start_download", "args": {"studioId": 1, "downloadPath": "/tmp/x"}}
//   out: {"id": 7, "ok": <result>} | {"id": 7, "error": "<text>"} | {"event": "...", "payload":
//   {...}}
// Exit status: 0 at the end of the input (commands still running are
// abandoned), 2 for a bad argument or settings file, 3 when another running
// copy uses the same state folder.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/core.h"
#include "shell/host/host_shell.h"
#include "shell/host/request_loop.h"
#include "shell/host/stderr_log.h"

int main(int argc, char** argv) {
  using namespace orv;
  if (argc > 2) {
    std::fprintf(stderr, "usage: %s [settings.json]\n", argv[0]);
    return 2;
  }
  host::LineWriter out(stdout);
  host::LineWriter err(stderr);
  auto log = std::make_shared<host::StderrLog>(err);
  Core::Started started = Core::start({.service_settings_file = argc == 2 ? argv[1] : ""}, log);
  if (!started.core) {
    std::fprintf(stderr, "orvelle-core-host: %s\n", started.problem.c_str());
    return started.refusal == Core::Refusal::already_running ? 3 : 2;
  }
  Core& core = *started.core;
  CoreContext ctx = core.context(std::make_shared<host::HostShell>(out));

  // Never destroyed (the process ends in _Exit): commands still running at the
  // end of the input may answer through it until then.
  host::RequestLoop loop(core.commands(), ctx, out);
  loop.run(stdin);
  // As when the window closes: the save lists the items in transfer at the
  // head of the queue, and their partial files stay to be continued.
  core.save();
  out.close();
  err.close();
  std::_Exit(0);
}
