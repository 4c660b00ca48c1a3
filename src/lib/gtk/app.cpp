#include "lib/gtk/app.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "lib/commands.h"
#include "lib/startup.h"
#include "state/service_settings.h"

namespace orv::gtk {

namespace {

constexpr std::size_t kCommandWorkers = 4;

}  // namespace

void run_app_with(const WindowOptions& options) {
  // The state is restored before the window exists, so nothing races it.
  auto state = restore_app_state();
  Runtime runtime(kCommandWorkers);
  CommandTable table;
  register_commands(table);
  CoreContext ctx{std::move(state), nullptr, &runtime,
                  std::make_shared<const ServiceSettings>(build_service_settings())};

  int status = run_window(options, table, std::move(ctx));
  std::fflush(stdout);
  std::fflush(stderr);
  // Running transfers are not waited for; their partial files stay on disk
  // and are resumed later.
  std::_Exit(status);
}

void run_app() {
  run_app_with(WindowOptions{});
}

}  // namespace orv::gtk
