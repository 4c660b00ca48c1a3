// The receipts a job and a verification leave in the studio folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "backup/job_receipt.h"
#include "backup/verify_backup.h"
#include "download/start_download.h"
#include "integration/download_fixture.h"

namespace orv {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
namespace sample = standin::sample;

class BackupReceiptTest : public test::DownloadTest {
 protected:
  void SetUp() override {
    media = media_of(sample::kPostingStudioId);
    ASSERT_GE(media.size(), 3u);
    // A verification takes its studio from the download area, not from an argument.
    core.state().download_area.with(
        [&](DownloadManagerState& area) { area.studio_id = sample::kPostingStudioId; });
  }

  void run_job() {
    // The last argument makes the job leave a receipt when it ends.
    auto answer = start_download(core.ctx, sample::kPostingStudioId, root(), DownloadOptions{},
                                 receipt_at_job_end(core.ctx));
    ASSERT_TRUE(answer.ok()) << answer.error();
    ASSERT_TRUE(wait_settled());
  }

  // The receipt the last "backup-receipt" event names, in its JSON form.
  json receipt_after(std::size_t events) {
    // `events` is the count already seen: 0 waits for the first receipt, 19 for the twentieth.
    EXPECT_TRUE(test::wait_for([&] { return events_named("backup-receipt").size() > events; }));
    const auto named = events_named("backup-receipt");
    // A timed-out wait does not stop the test, so this return keeps `back()` off an empty list.
    if (named.size() <= events) return json();
    std::string html = json::parse(named.back().payload)["path"];
    EXPECT_TRUE(html.starts_with(receipts_folder() + "/")) << html;
    EXPECT_TRUE(fs::exists(html));
    // Five is the length of ".html"; the JSON form has the same name with the other ending.
    const std::string json_path = html.substr(0, html.size() - 5) + ".json";
    return json::parse(test::read_text(json_path));
  }

  std::string receipts_folder() const {
    return root() + "/" + sample::kPostingStudioUrl + "/Backup receipts";
  }

  static std::map<std::string, json> by_path(const json& receipt) {
    std::map<std::string, json> out;
    // Two entries with one path would collapse into one, so a size check on the map also catches
    // duplicates.
    for (const json& entry : receipt["entries"]) out[entry["path"]] = entry;
    return out;
  }

  std::vector<MediaItem> media;
};

// Every failure is listed with its reason; the files the job fetched are in
// the backup, and a later job lists them as skipped, already there.
TEST_F(BackupReceiptTest, AJobsReceiptListsEachFailureWithItsReason) {
  // Zero times means the fault never runs out, so every retry gets the 404 too.
  add_fault(media[0], test::fault(standin::Fault::Kind::status, 0, 0, {}, 404));
  run_job();
  const json first = receipt_after(0);
  EXPECT_EQ(first["kind"], "job");
  const auto entries = by_path(first);
  ASSERT_EQ(entries.size(), media.size());
  const json& failed = entries.at(media[0].path + "/" + media[0].filename);
  EXPECT_EQ(failed["state"], "failed");
  EXPECT_EQ(failed["reason"], "HTTP error: 404 Not Found");
  const json& fetched = entries.at(media[1].path + "/" + media[1].filename);
  EXPECT_EQ(fetched["state"], "in_backup");
  EXPECT_EQ(fetched["size"], media[1].size);
  EXPECT_TRUE(fetched["completed_at"].is_string());
  EXPECT_EQ(first["summary"]["counts"]["failed"], 1);
  EXPECT_EQ(first["summary"]["counts"]["in_backup"], media.size() - 1);
  EXPECT_EQ(first["summary"]["studio_id"], sample::kPostingStudioId);
  EXPECT_FALSE(first["summary"]["version"].get<std::string>().empty());

  server.clear_faults();
  // The first job's failure is dropped along with its cause, so the second job can fetch that
  // file.
  core.state().download_area.with([](DownloadManagerState& area) { area.failed.clear(); });
  run_job();
  const json second = receipt_after(1);
  const auto again = by_path(second);
  EXPECT_EQ(again.at(media[1].path + "/" + media[1].filename)["state"], "skipped");
  EXPECT_EQ(again.at(media[0].path + "/" + media[0].filename)["state"], "in_backup");
}

// A verification's receipt lists every catalog entry and the files the
// catalog no longer names; only the newest twenty receipts stay.
TEST_F(BackupReceiptTest, AVerificationLeavesAReceiptAndTheNewestTwentyStay) {
  run_job();
  // Waits until the job's receipt is out, so the event counts below start from one.
  receipt_after(0);
  fs::remove(root() + "/" + media[0].path + "/" + media[0].filename);
  for (int i = 0; i < 3; ++i) {
    sandbox.write_file("dl/" + std::string(sample::kPostingStudioUrl) +
                           "/Backup receipts/2020-01-01 00-00-0" + std::to_string(i) + ".json",
                       "{}");
  }
  // One job, these 18 and the verification below make 20 receipts; with the three from 2020 that
  // is 23, so exactly those three must go.
  for (int i = 0; i < 18; ++i) ASSERT_TRUE(verify_backup(core.ctx).ok());
  auto answer = verify_backup(core.ctx);
  ASSERT_TRUE(answer.ok()) << answer.error();
  const json verified = json::parse(answer->text);
  const json receipt = receipt_after(19);
  EXPECT_EQ(receipt["kind"], "verification");
  EXPECT_EQ(by_path(receipt).at(media[0].path + "/" + media[0].filename)["state"], "missing");
  // The removed file still has its entry, and the receipts themselves add none.
  EXPECT_EQ(receipt["entries"].size(), media.size());
  EXPECT_EQ(verified["receipt"],
            json::parse(events_named("backup-receipt").back().payload)["path"]);

  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(receipts_folder())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("2020-")) << entry.path();
    ++files;
  }
  // Each receipt is a pair, HTML and JSON: 40 files for 20 receipts.
  EXPECT_EQ(files, 2u * 20u);
  // The receipts are no files the service no longer has.
  EXPECT_TRUE(verified["no_longer_on_service"].empty());
}

}  // namespace
}  // namespace orv
