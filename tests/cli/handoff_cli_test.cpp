// A --backup started while the window runs: the window owns the state, so
// the job is handed to it over the session bus, runs there, and the command
// line ends with the job's outcome. Without a bus it says why it cannot.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli/cli_fixture.h"
#include "cli/cli_process.h"
#include "cli/desktop_session.h"
#include "integration/download_fixture.h"
#include "orv/build_settings.h"
#include "runtime/instance_lock.h"
#include "schedule/last_run.h"
#include "support/host_process.h"

namespace orv {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
namespace sample = standin::sample;
using test::CliRun;

class HandOffCliTest : public test::CliTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(desktop.ready()) << "no private bus or virtual display";
    json service = fast_settings();
    // The window waits for the lock as the product does, so the test's own
    // look at the lock never turns it away; the command line gives up soon.
    window_settings_file = write_settings(service, "window-service.json");
    service["instance_lock_wait_ms"] = 100;
    settings_file = write_settings(service, "service.json");
    sign_in_as_demo();
  }

  void TearDown() override { test::stop_process(window_pid); }

  // The window of the test build, as the product runs: once per user.
  void start_window() {
    window_pid = test::start_window_app(
        sandbox.home(),
        {"DISPLAY=" + desktop.display(), "DBUS_SESSION_BUS_ADDRESS=" + desktop.bus_address(),
         "ORV_TEST_SINGLE_INSTANCE=1", "ORV_TEST_SERVICE_SETTINGS=" + window_settings_file,
         "GSETTINGS_BACKEND=memory"},
        sandbox.path("window.log"));
    ASSERT_GT(window_pid, 0);
    // It owns the app's name first, then the state folder's lock.
    ASSERT_TRUE(test::wait_for([&] {
      if (!desktop.name_has_owner(build::kAppId)) return false;
      return InstanceLock::take(paths.state_folder, std::chrono::milliseconds(0)).outcome() ==
             InstanceLock::Outcome::busy;
    })) << test::read_text(sandbox.path("window.log"));
  }

  CliRun backup(std::vector<std::string> env) {
    return test::run_app_cli(sandbox.home(),
                             {"--backup", "--settings", settings_file, "--folder", root()},
                             {.env = std::move(env)});
  }

  test::DesktopSession desktop;
  std::string settings_file;
  std::string window_settings_file;
  int window_pid = -1;
};

TEST_F(HandOffCliTest, TheRunningWindowRunsTheJobAndTheCommandLineEndsWithItsOutcome) {
  const std::vector<MediaItem> media = media_of(sample::kPostingStudioId);
  const MediaItem bad = largest(sample::kPostingStudioId);
  add_fault(bad, test::fault(standin::Fault::Kind::status, 0, 0, {}, 404));
  start_window();
  const std::vector<std::string> bus = {"DBUS_SESSION_BUS_ADDRESS=" + desktop.bus_address()};

  CliRun failing = backup(bus);
  EXPECT_EQ(failing.exit_code, 1) << failing.out << failing.err;
  EXPECT_NE(failing.out.find("Handed to the running window."), std::string::npos) << failing.out;
  EXPECT_NE(failing.err.find("not in the backup: "), std::string::npos) << failing.err;
  EXPECT_NE(failing.err.find(bad.filename), std::string::npos) << failing.err;
  std::optional<LastRun> recorded = read_last_run(paths);
  ASSERT_TRUE(recorded.has_value());
  EXPECT_EQ(recorded->exit_status, 1);

  server.clear_faults();
  CliRun fixed = backup(bus);
  EXPECT_EQ(fixed.exit_code, 0) << fixed.out << fixed.err;
  EXPECT_NE(fixed.out.find("Backup complete"), std::string::npos) << fixed.out;
  for (const MediaItem& m : media) {
    EXPECT_EQ(test::read_text(root() + "/" + m.path + "/" + m.filename), served_bytes(m))
        << m.filename;
  }
  // The window is still there for the user.
  EXPECT_TRUE(desktop.name_has_owner(build::kAppId));
}

TEST_F(HandOffCliTest, WithoutASessionBusTheCommandLineSaysTheOtherCopyCannotBeReached) {
  start_window();
  CliRun run = backup({});
  EXPECT_EQ(run.exit_code, 2) << run.out << run.err;
  EXPECT_NE(run.err.find("another copy is running and cannot be reached"), std::string::npos)
      << run.err;
  std::optional<LastRun> recorded = read_last_run(paths);
  ASSERT_TRUE(recorded.has_value());
  EXPECT_EQ(recorded->exit_status, 2);
  EXPECT_NE(recorded->problem.find("cannot be reached"), std::string::npos);
}

}  // namespace
}  // namespace orv
