/*
 * Starts the host program on a sandbox home, feeds it request lines of JSON and checks its answer
 * lines and exit code. The fixture's run() covers a whole life of the host with empty settings,
 * from the first line to its exit; a session instead stays open, so that a test can act while the
 * host is running. Because the state lives in the sandbox home, a later run in the same test sees
 * what an earlier one saved, and the test of the second copy depends on that order.
 */
#include <gtest/gtest.h>

#include "support/host_process.h"
#include "support/host_session.h"
#include "support/sandbox.h"

namespace orv {
namespace {

using nlohmann::json;

class HostTest : public test::SandboxTest {
 protected:
  test::HostRun run(const std::vector<std::string>& input) {
    return test::run_host(sandbox.home(), json::object(), input);
  }
};

// Compares the raw line and not the parsed JSON, so the order of the members and the form of the
// numbers (0.0 against 0) count as well.
TEST_F(HostTest, AnswersTheInitialQueueStatusExactly) {
  auto result = run({R"({"id":1,"cmd":"get_queue_status","args":{}})"});
  EXPECT_EQ(result.exit_code, 0);
  ASSERT_EQ(result.lines.size(), 1u);
  EXPECT_EQ(result.raw[0],
            R"({"id":1,"ok":{"queued":0,"active":0,"completed":0,"failed":0,"total":0,)"
            R"("bytesDownloaded":0,"totalBytes":0,"percentage":0.0,"studioId":null,)"
            R"("downloadPath":null,"maxConcurrent":4,"bandwidthLimit":0,"paused":false,)"
            R"("state":"idle","retryInMs":null,"job":{"files":0,"filesDone":0,"filesOnDisk":0,)"
            R"("filesLeft":0,"failed":0,"bytes":0,"bytesDone":0,"bytesOnDisk":0,)"
            R"("percentage":0.0}}})");
}

// A line that is not JSON has no id to echo, so its answer carries null. An args value that is an
// array is refused with the command named, while a missing args is accepted.
TEST_F(HostTest, RejectsUnknownCommandsAndBadLinesButKeepsServing) {
  auto result = run({"not json", R"({"id":2,"cmd":"drop_everything"})",
                     R"({"id":3,"cmd":"get_queue_status","args":[5]})",
                     R"({"id":4,"cmd":"get_queue_status"})"});
  EXPECT_EQ(result.exit_code, 0);
  ASSERT_EQ(result.lines.size(), 4u);
  EXPECT_TRUE(result.lines[0]["id"].is_null());
  EXPECT_TRUE(result.lines[0].contains("error"));
  EXPECT_EQ(result.answer(2)["error"], "Unknown command: drop_everything");
  EXPECT_NE(result.answer(3)["error"].get<std::string>().find("get_queue_status"),
            std::string::npos);
  EXPECT_EQ(result.answer(4)["ok"]["studioId"], nullptr);
}

// The time-out is a string where a number belongs. A valid command goes along to show that the
// host ends before it answers anything.
TEST_F(HostTest, RefusesAnUnreadableSettingsFile) {
  auto result = test::run_host(sandbox.home(), json::parse(R"({"read_timeout_ms": "soon"})"),
                               {R"({"id":1,"cmd":"get_queue_status"})"});
  EXPECT_NE(result.exit_code, 0);
  EXPECT_TRUE(result.lines.empty());
}

// Two copies on one queue would fetch the same files into the same partial
// files and save over each other's state: a second copy does not start while
// the first runs, and touches nothing.
TEST_F(HostTest, ASecondCopyOnTheSameHomeDoesNotStart) {
  test::HostSession first(sandbox.home(), json::object());
  ASSERT_EQ(first.call("set_download_path", {{"downloadPath", "/first"}})["ok"], true);
  const std::string saved = sandbox.read_file(".orvelle-downloader/state.json");
  ASSERT_FALSE(saved.empty());

  // The first session holds on until finish(), so a wait of 0 ms spares the test from sitting out
  // the second copy's attempt.
  auto second =
      test::run_host(sandbox.home(), json{{"instance_lock_wait_ms", 0}},
                     {R"({"id":1,"cmd":"set_download_path","args":{"downloadPath":"/second"}})"});
  EXPECT_EQ(second.exit_code, 3);
  EXPECT_TRUE(second.lines.empty());
  EXPECT_EQ(sandbox.read_file(".orvelle-downloader/state.json"), saved);
  EXPECT_EQ(first.call("get_queue_status")["ok"]["downloadPath"], "/first");

  first.finish();
  auto after = run({R"({"id":1,"cmd":"get_queue_status"})"});
  EXPECT_EQ(after.exit_code, 0);
  EXPECT_EQ(after.answer(1)["ok"]["downloadPath"], "/first");
}

}  // namespace
}  // namespace orv
