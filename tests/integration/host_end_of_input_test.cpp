// The end of orvelle-core-host's input while calls and transfers still run:
// the host saves and exits at once instead of waiting for them, so the next
// copy on the same home folder starts right away and resumes the transfer.
#include <gtest/gtest.h>

#include <filesystem>

#include "integration/download_fixture.h"
#include "support/host_process.h"
#include "support/host_session.h"

namespace orv {
namespace {

using nlohmann::json;
using test::HostSession;
using test::wait_for;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace sample = standin::sample;

constexpr char kCatalogPath[] = "/app/download/catalog";

class HostEndOfInputTest : public test::DownloadTest {
 protected:
  // A read time-out far longer than the test may take: only the end of the
  // input can make the host let go of a stalled call.
  json host_settings() const {
    ServiceSettings host = settings;
    host.read_timeout_ms = 120'000;
    host.keepalive_period_ms = 600'000;
    return test::host_settings_file(host);
  }

  // The first of the studio's files large enough to stay in transfer while
  // it drips, with the drip set up.
  MediaItem drip_a_large_file() {
    for (const MediaItem& media : media_of(sample::kPostingStudioId)) {
      if (media.size < 250'000) continue;
      add_fault(media, test::fault(standin::Fault::Kind::drip, 1, 4096, 200ms));
      return media;
    }
    ADD_FAILURE() << "no large file in the sample studio";
    return {};
  }

  std::size_t catalog_requests() {
    std::size_t count = 0;
    for (const standin::RequestRecord& request : server.requests()) {
      if (request.path == kCatalogPath) ++count;
    }
    return count;
  }

  // The id of the transfer of `media` once one of its bytes has arrived.
  static std::string wait_for_transfer_of(HostSession& host, const MediaItem& media) {
    std::string id;
    wait_for(
        [&] {
          for (const json& event : host.events("download-progress")) {
            const json& file = event["payload"]["download"];
            const std::string seen = file["id"];
            if (seen.ends_with("-" + media.id) && file["downloaded"] > 0) {
              id = seen;
              return true;
            }
          }
          return false;
        },
        60s);
    return id;
  }
};

TEST_F(HostEndOfInputTest, AbandonsCallsInFlightSavesTheTransferAndFreesTheStateFolder) {
  const MediaItem dripping = drip_a_large_file();
  HostSession host(sandbox.home(), host_settings());
  ASSERT_EQ(host.call("auth_login", {{"email", sample::kDemoEmail},
                                     {"password", sample::kDemoPassword}})["ok"]["success"],
            true);
  const json job = {{"studioId", sample::kPostingStudioId}, {"downloadPath", root()}};
  ASSERT_TRUE(host.call("start_download", job).contains("ok"));
  const std::string moving = wait_for_transfer_of(host, dripping);
  ASSERT_FALSE(moving.empty());

  // A second job whose catalog never comes within the test.
  standin::Fault stall = test::fault(standin::Fault::Kind::stall, 1, 0, 600s);
  stall.path_prefix = kCatalogPath;
  server.add_fault(stall);
  const std::size_t catalogs_before = catalog_requests();
  const int stalled = host.send("start_download", job);
  ASSERT_TRUE(wait_for([&] { return catalog_requests() > catalogs_before; }));

  host.end_input();
  EXPECT_EQ(host.exit_status(10s), 0);
  EXPECT_TRUE(host.answer(stalled).is_null());

  const std::string saved_text = test::read_text(sandbox.path(
      ".orvelle-downloader/state-" + std::to_string(sample::kPostingStudioId) + ".json"));

  const test::HostRun next = test::run_host(sandbox.home(), json{{"instance_lock_wait_ms", 0}},
                                            {R"({"id":1,"cmd":"get_queue_status"})"});
  EXPECT_EQ(next.exit_code, 0);
  EXPECT_TRUE(next.answer(1).contains("ok"));

  // The closing save put the file in transfer at the head of the queue, and
  // its part file is there to be continued.
  const json saved = json::parse(saved_text, nullptr, false);
  ASSERT_TRUE(saved.is_object());
  ASSERT_FALSE(saved["queue"].empty());
  EXPECT_EQ(saved["queue"][0]["id"], moving);
  const std::string part = root() + "/" + dripping.path + "/" + dripping.filename + ".part";
  EXPECT_GT(fs::exists(part) ? fs::file_size(part) : 0, 0u);
}

}  // namespace
}  // namespace orv
