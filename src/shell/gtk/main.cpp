// Orvelle Media Downloader: the window over the core, or with options the
// command line (a backup without the window).
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "shell/cli/cli_main.h"
#include "shell/gtk/app.h"

int main(int argc, char** argv) {
#ifdef ORV_TEST_BUILD
  // WebKitWebDriver starts the browser it drives with --automation.
  const bool driven = argc == 2 && std::string_view(argv[1]) == "--automation";
#else
  const bool driven = false;
#endif
  if (!driven && orv::cli::wants_command_line(argc, argv)) {
    const int status = orv::cli::run_cli(argc, argv);
    std::fflush(stdout);
    std::fflush(stderr);
    // Transfers still running are not waited for: their part files stay.
    std::_Exit(status);
  }
#ifdef ORV_TEST_BUILD
  orv::gtk::run_test_app();
#else
  orv::gtk::run_app();
#endif
}
