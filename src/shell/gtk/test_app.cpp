// Only the test build's entry links this file.
#include <cstdlib>
#include <string>

#include "shell/gtk/app.h"
#include "shell/gtk/automation.h"

namespace orv::gtk {

void run_test_app() {
  WindowOptions options;
  options.enable_automation = allow_automation;
  if (const char* folder = std::getenv("ORV_TEST_PICKER_FOLDER")) {
    options.picker_start_folder = folder;
  }
  if (const char* file = std::getenv("ORV_TEST_SERVICE_SETTINGS")) {
    options.service_settings_file = file;
  }
  // Tests run several apps at once, each in its own HOME; one named by
  // $ORV_TEST_SINGLE_INSTANCE=1 behaves as the product does.
  const char* single = std::getenv("ORV_TEST_SINGLE_INSTANCE");
  options.single_instance = single != nullptr && std::string(single) == "1";
  if (const char* file = std::getenv("ORV_TEST_NOTICE_LOG")) options.notice_log_file = file;
  run_app_with(options);
}

}  // namespace orv::gtk
