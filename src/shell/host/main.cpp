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
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "commands/commands.h"
#include "commands/startup.h"
#include "download/state_file.h"
#include "model/service_settings.h"
#include "runtime/instance_lock.h"
#include "shell/host/host_shell.h"
#include "shell/host/request_loop.h"
#include "shell/host/stderr_log.h"

int main(int argc, char** argv) {
  using namespace orv;
  if (argc > 2) {
    std::fprintf(stderr, "usage: %s [settings.json]\n", argv[0]);
    return 2;
  }
  ServiceSettings settings = build_service_settings();
  if (argc == 2) {
    auto loaded = load_service_settings_file(argv[1], settings);
    if (!loaded) {
      std::fprintf(stderr, "orvelle-core-host: %s\n", loaded.error().c_str());
      return 2;
    }
    settings = std::move(loaded.value());
  }

  host::LineWriter out(stdout);
  host::LineWriter err(stderr);
  auto log = std::make_shared<host::StderrLog>(err);
  report_client_settings(settings, *log);
  auto paths = std::make_shared<const CorePaths>(resolve_core_paths());
  // Held until the process ends: no second copy reads or saves this state.
  InstanceLock lock = InstanceLock::take(paths->state_folder,
                                         std::chrono::milliseconds(settings.instance_lock_wait_ms));
  if (lock.outcome() == InstanceLock::Outcome::busy) {
    std::fprintf(stderr, "orvelle-core-host: %s\n", lock.problem().c_str());
    return 3;
  }
  if (lock.outcome() == InstanceLock::Outcome::unavailable) log->warning(lock.problem());
  Runtime runtime(4, log);
  CoreContext ctx{restore_app_state(*paths, *log),
                  std::make_shared<host::HostShell>(out),
                  &runtime,
                  std::make_shared<const ServiceSettings>(std::move(settings)),
                  paths,
                  log};
  CommandTable table;
  register_commands(table);

  // Never destroyed (the process ends in _Exit): commands still running at the
  // end of the input may answer through it until then.
  host::RequestLoop loop(table, ctx, out);
  loop.run(stdin);
  // As when the window closes: commands and transfers still running are not
  // waited for. The save lists the items in transfer at the head of the
  // queue, and their partial files stay on disk to be continued next run.
  save_state(*ctx.state, *ctx.paths, *log);
  out.close();
  err.close();
  std::_Exit(0);
}
