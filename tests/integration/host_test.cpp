#include <gtest/gtest.h>

#include "support/host_process.h"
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

TEST_F(HostTest, AnswersTheInitialQueueStatusExactly) {
  auto result = run({R"({"id":1,"cmd":"get_queue_status","args":{}})"});
  EXPECT_EQ(result.exit_code, 0);
  ASSERT_EQ(result.lines.size(), 1u);
  EXPECT_EQ(result.raw[0],
            R"({"id":1,"ok":{"queued":0,"active":0,"completed":0,"failed":0,"total":0,)"
            R"("bytesDownloaded":0,"totalBytes":0,"percentage":0.0,"studioId":null,)"
            R"("downloadPath":null,"maxConcurrent":1,"bandwidthLimit":0,"paused":false}})");
}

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

TEST_F(HostTest, RefusesAnUnreadableSettingsFile) {
  auto result = test::run_host(sandbox.home(), json::parse(R"({"read_timeout_ms": "soon"})"),
                               {R"({"id":1,"cmd":"get_queue_status"})"});
  EXPECT_NE(result.exit_code, 0);
  EXPECT_TRUE(result.lines.empty());
}

}  // namespace
}  // namespace orv
