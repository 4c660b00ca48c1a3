// Two homes (two users, or two accounts of one) backing up the same studio
// into one shared download folder at the same time: each transfer owns its
// part file, so a finished file is never written to again.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>

#include "integration/download_fixture.h"
#include "support/host_process.h"
#include "support/host_session.h"

namespace orv {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
namespace sample = standin::sample;
using standin::Fault;
using test::HostSession;

class HostSharedFolderTest : public test::DownloadTest {
 protected:
  std::unique_ptr<HostSession> signed_in_host(const std::string& home) {
    fs::create_directories(sandbox.path(home));
    ServiceSettings host = settings;
    host.read_timeout_ms = 5000;
    host.retry_delay_ms = 20;
    auto session =
        std::make_unique<HostSession>(sandbox.path(home), test::host_settings_file(host));
    json login = session->call(
        "auth_login", {{"email", sample::kDemoEmail}, {"password", sample::kDemoPassword}});
    EXPECT_EQ(login["ok"]["success"], true) << login.dump();
    return session;
  }
};

TEST_F(HostSharedFolderTest, TwoHomesOnOneFolderNeverWriteOneFile) {
  const std::vector<MediaItem> media = media_of(sample::kPostingStudioId);
  std::map<std::string, std::string> expected;
  for (const MediaItem& m : media) {
    expected[root() + "/" + m.path + "/" + m.filename] = served_bytes(m);
    // Slow bodies, so the two homes' transfers of each file overlap.
    add_fault(m, test::fault(Fault::Kind::drip, 0, 16 * 1024, std::chrono::milliseconds(20)));
  }
  auto first = signed_in_host("home-a");
  auto second = signed_in_host("home-b");
  const json args = {{"studioId", sample::kPostingStudioId}, {"downloadPath", root()}};
  ASSERT_TRUE(first->call("start_download", args).contains("ok"));
  ASSERT_TRUE(second->call("start_download", args).contains("ok"));

  // A file under its final name is whole at every moment, not only at the end.
  auto done = [](HostSession& host) {
    json status = host.call("get_queue_status")["ok"];
    return status.is_object() && status["total"] != 0 &&
           status["completed"].get<int>() + status["failed"].get<int>() == status["total"];
  };
  std::size_t overgrown = 0;
  ASSERT_TRUE(test::wait_for(
      [&] {
        for (const auto& [file, bytes] : expected) {
          if (fs::exists(file) && fs::file_size(file) != bytes.size()) ++overgrown;
        }
        return done(*first) && done(*second);
      },
      std::chrono::seconds(120)));
  EXPECT_EQ(overgrown, 0u);
  for (HostSession* host : {first.get(), second.get()}) {
    json status = host->call("get_queue_status")["ok"];
    EXPECT_EQ(status["failed"], 0) << status.dump();
    EXPECT_EQ(status["completed"], media.size()) << status.dump();
  }
  for (const auto& [file, bytes] : expected) {
    SCOPED_TRACE(file);
    EXPECT_TRUE(test::read_text(file) == bytes);
    EXPECT_FALSE(fs::exists(file + ".part"));
  }
}

}  // namespace
}  // namespace orv
