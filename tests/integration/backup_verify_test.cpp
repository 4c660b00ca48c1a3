// Verification and repair of a finished backup against the stand-in: what
// each kind of damage is found as, and what a repair brings back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "backup/repair.h"
#include "backup/verify_backup.h"
#include "download/start_download.h"
#include "integration/download_fixture.h"
#include "standin/model.h"

namespace orv {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
namespace sample = standin::sample;

class BackupVerifyTest : public test::DownloadTest {
 protected:
  void SetUp() override {
    media = media_of(sample::kPostingStudioId);
    ASSERT_GE(media.size(), 8u);
  }

  void download_all() {
    core.state().download_area.with(
        [&](DownloadManagerState& area) { area.studio_id = sample::kPostingStudioId; });
    auto answer = start_download(core.ctx, sample::kPostingStudioId, root(), DownloadOptions{});
    ASSERT_TRUE(answer.ok()) << answer.error();
    ASSERT_TRUE(wait_settled());
    ASSERT_TRUE(area().failed.empty());
  }

  json verify() {
    auto answer = verify_backup(core.ctx);
    EXPECT_TRUE(answer.ok()) << answer.error();
    return answer ? json::parse(answer->text) : json();
  }

  std::string relative(const MediaItem& m) const { return m.path + "/" + m.filename; }
  std::string file(const MediaItem& m) const { return root() + "/" + relative(m); }
  std::string studio_folder() const { return root() + "/" + sample::kPostingStudioUrl; }

  // The paths a list of the answer names.
  static std::set<std::string> paths_in(const json& list) {
    std::set<std::string> out;
    for (const json& entry : list) out.insert(entry["path"].get<std::string>());
    return out;
  }

  std::size_t head_requests() const {
    std::size_t heads = 0;
    for (const standin::RequestRecord& request : server.requests()) {
      if (request.method == "HEAD") ++heads;
    }
    return heads;
  }

  std::vector<MediaItem> media;
};

// Every kind of damage, each on an entry of its own, is found as its state;
// the entries left alone are in the backup; files of the studio folder the
// catalog does not name are listed, and the backup's own folders are not.
TEST_F(BackupVerifyTest, EachDamageIsFoundAsItsState) {
  download_all();
  struct Case {
    const char* state;
    std::function<void(const MediaItem&)> damage;
  };
  const std::vector<Case> cases = {
      {"different_size", [&](const MediaItem& m) { fs::resize_file(file(m), m.size / 2); }},
      {"different_size",
       [&](const MediaItem& m) { std::ofstream(file(m), std::ios::app) << "grown"; }},
      {"missing", [&](const MediaItem& m) { fs::remove(file(m)); }},
      {"partial", [&](const MediaItem& m) { fs::rename(file(m), file(m) + ".part"); }},
      {"changed", [&](const MediaItem& m) { server.revise(path_of(m)); }},
  };
  std::map<std::string, std::set<std::string>> expected;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    cases[i].damage(media[i]);
    expected[cases[i].state].insert(relative(media[i]));
  }
  const std::string stray = std::string(sample::kPostingStudioUrl) + "/Old playlist/gone.mp4";
  sandbox.write_file("dl/" + stray, "no longer listed");
  sandbox.write_file(std::string("dl/") + sample::kPostingStudioUrl + "/Backup receipts/x.json",
                     "{}");
  sandbox.write_file(std::string("dl/") + sample::kPostingStudioUrl + "/Previous versions/a/b",
                     "kept");

  const json answer = verify();
  for (const auto& [state, paths] : expected) {
    EXPECT_EQ(paths_in(answer[state]), paths) << state;
    EXPECT_EQ(answer["counts"][state], paths.size()) << state;
  }
  EXPECT_EQ(answer["counts"]["in_backup"], media.size() - cases.size());
  EXPECT_EQ(answer["counts"]["not_checked"], 0);
  EXPECT_EQ(paths_in(answer["no_longer_on_service"]), std::set<std::string>{stray});
  EXPECT_EQ(answer["no_longer_on_service"][0]["localSize"], 16);
  EXPECT_EQ(answer["different_size"][0]["size"], media[0].size);
  // Nothing was touched: the stray file stays.
  EXPECT_TRUE(fs::exists(root() + "/" + stray));
  const auto progress = events_named("verify-progress");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(json::parse(progress.back().payload)["done"], true);
}

// Files downloaded with validators are each asked about once, over a few
// kept connections; a service that sent none at download time is not asked,
// and its changed file stays counted by its size.
TEST_F(BackupVerifyTest, OnlyFilesDownloadedWithAValidatorAreAskedAbout) {
  standin::Fault none = test::fault(standin::Fault::Kind::no_validators, 0);
  none.path_prefix = path_of(media[0]);
  server.add_fault(none);
  download_all();
  server.revise(path_of(media[0]));
  server.clear_requests();
  const std::size_t connections = server.connections_accepted();

  const json answer = verify();
  EXPECT_EQ(answer["counts"]["changed"], 0);
  EXPECT_EQ(answer["counts"]["in_backup"], media.size());
  EXPECT_EQ(head_requests(), media.size() - 1);
  const std::size_t lanes = area().max_concurrent;
  // Media and artwork live on two hosts.
  EXPECT_LE(server.connections_accepted() - connections, 2 * lanes);
}

// A repair keeps every replaced file under "Previous versions" and brings
// every entry back byte for byte; a verification after it finds all in the
// backup.
TEST_F(BackupVerifyTest, RepairBringsEveryEntryBackAndKeepsReplacedFiles) {
  download_all();
  const std::string truncated_before = test::read_text(file(media[0]));
  fs::resize_file(file(media[0]), media[0].size / 2);
  const std::string truncated = test::read_text(file(media[0]));
  const std::string changed = test::read_text(file(media[1]));
  server.revise(path_of(media[1]));
  fs::remove(file(media[2]));
  // An interrupted transfer's part file: the job continues it.
  fs::remove(file(media[3]));
  leave_part_file(item_for(media[3], root()), served_bytes(media[3]).substr(0, media[3].size / 3),
                  validators_of(media[3]).etag);
  auto answer = repair_backup(core.ctx);
  ASSERT_TRUE(answer.ok()) << answer.error();
  const json repaired = json::parse(answer->text);
  EXPECT_EQ(repaired["toRepair"], 4);
  ASSERT_EQ(repaired["kept"].size(), 2u);
  EXPECT_TRUE(repaired["notKept"].empty());
  EXPECT_EQ(repaired["count"], 4);
  ASSERT_TRUE(wait_settled());

  for (const MediaItem& m : media) {
    EXPECT_TRUE(test::read_text(file(m)) == served_bytes(m)) << relative(m);
  }
  std::map<std::string, std::string> kept;
  for (const json& entry : repaired["kept"]) {
    kept[entry["path"]] = test::read_text(root() + "/" + entry["keptAs"].get<std::string>());
    EXPECT_TRUE(entry["keptAs"].get<std::string>().starts_with(
        std::string(sample::kPostingStudioUrl) + "/Previous versions/"));
  }
  EXPECT_TRUE(kept[relative(media[0])] == truncated);
  EXPECT_TRUE(kept[relative(media[1])] == changed);
  EXPECT_NE(truncated_before.size(), truncated.size());

  const json after = verify();
  EXPECT_EQ(after["counts"]["in_backup"], media.size());
  EXPECT_TRUE(after["no_longer_on_service"].empty());
}

// A second repair of the same file on the same day takes a free name: no
// kept version is ever written over.
TEST_F(BackupVerifyTest, AKeptVersionIsNeverWrittenOver) {
  download_all();
  std::vector<std::string> kept_as;
  for (int round = 0; round < 2; ++round) {
    fs::resize_file(file(media[0]), round + 1);
    auto answer = repair_backup(core.ctx);
    ASSERT_TRUE(answer.ok()) << answer.error();
    const json repaired = json::parse(answer->text);
    ASSERT_EQ(repaired["kept"].size(), 1u);
    kept_as.push_back(repaired["kept"][0]["keptAs"]);
    ASSERT_TRUE(wait_settled());
  }
  EXPECT_NE(kept_as[0], kept_as[1]);
  EXPECT_EQ(fs::file_size(root() + "/" + kept_as[0]), 1u);
  EXPECT_EQ(fs::file_size(root() + "/" + kept_as[1]), 2u);
}

// A file the service listed at download time and no longer lists is named
// as no longer on the service, and kept.
TEST_F(BackupVerifyTest, AFileTheCatalogDroppedIsListedAndKept) {
  auto entry = [](const std::string& key, const std::string& path) {
    standin::StoredFileEntry stored;
    stored.key = key;
    stored.relative_path = path;
    return stored;
  };
  standin::Studio studio;
  studio.id = sample::kFilesStudioId;
  studio.name = "Northwind Archive";
  studio.url = sample::kFilesStudioUrl;
  studio.files = {entry("nw/a", "Docs/a.pdf"), entry("nw/b", "Docs/b.pdf")};
  server.put_studio(studio);
  core.state().download_area.with([&](DownloadManagerState& area) { area.studio_id = studio.id; });
  ASSERT_TRUE(start_download(core.ctx, studio.id, root(), DownloadOptions{}).ok());
  ASSERT_TRUE(wait_settled());
  studio.files = {entry("nw/a", "Docs/a.pdf")};
  server.put_studio(studio);

  const json answer = verify();
  const std::string dropped = std::string(sample::kFilesStudioUrl) + "/Docs/b.pdf";
  EXPECT_EQ(answer["counts"]["in_backup"], 1);
  EXPECT_EQ(paths_in(answer["no_longer_on_service"]), std::set<std::string>{dropped});
  EXPECT_TRUE(fs::exists(root() + "/" + dropped));
}

// With the job's filter, the files it leaves out are neither expected nor
// taken for files the service no longer has.
TEST_F(BackupVerifyTest, TheJobsFilterDecidesWhatIsExpected) {
  download_all();
  std::size_t artwork = 0;
  for (const MediaItem& m : media) {
    if (m.id.starts_with("artwork-")) {
      ++artwork;
    } else {
      fs::remove(file(m));
    }
  }
  ASSERT_GT(artwork, 0u);
  DownloadOptions artwork_only;
  artwork_only.include_videos = artwork_only.include_audios = artwork_only.include_pdfs = false;
  auto answer = verify_backup(core.ctx, artwork_only);
  ASSERT_TRUE(answer.ok()) << answer.error();
  const json verified = json::parse(answer->text);
  EXPECT_EQ(verified["counts"]["in_backup"], artwork);
  EXPECT_EQ(verified["counts"]["missing"], 0);
  EXPECT_TRUE(verified["no_longer_on_service"].empty());

  DownloadOptions no_artwork;
  no_artwork.include_artwork = false;
  const json without = json::parse(verify_backup(core.ctx, no_artwork)->text);
  EXPECT_EQ(without["counts"]["missing"], media.size() - artwork);
  EXPECT_TRUE(without["no_longer_on_service"].empty());
}

TEST_F(BackupVerifyTest, AVerificationNeedsAStudioAndASession) {
  auto none = verify_backup(core.ctx);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "No studio selected");
}

}  // namespace
}  // namespace orv
