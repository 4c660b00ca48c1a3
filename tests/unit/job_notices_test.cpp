/*
 * Checks when a download event turns into a notice for the user and how that notice is worded. A
 * table feeds notice_for_event directly: area_of turns the ids and counts of a row into a
 * DownloadManagerState, and the result is compared with the expected notice or with none. The
 * shell test goes through NoticingShell instead and changes the shared download area before each
 * emit, because the notice depends on the area as it stands when the event arrives.
 */
#include "core/job_notices.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_shell.h"
#include "support/queue_items.h"
#include "support/sandbox.h"

namespace orv {
namespace {

using test::queue_item;

// The file name carries markup on purpose: the mid-job row expects its angle brackets as the
// lookalikes U+2039 and U+203A, while the row that ends the job shows only counts and no name.
constexpr const char* kErrorPayload =
    R"({"download":{"filename":"b <i>live</i>.mp3","id":"b"},"error":"HTTP 404"})";

struct NoticeCase {
  const char* name;
  const char* event;
  const char* payload;
  std::vector<std::string> queued;
  std::vector<std::string> active;
  // Includes the files found in place: with 5 completed and 3 of them on disk, the notice says 2
  // downloaded and 3 already in the backup.
  std::size_t completed;
  std::size_t failed;
  std::optional<UserNotice> expected;
  std::size_t on_disk = 0;  // of `completed`, found in place at the job's start
};

DownloadManagerState area_of(const NoticeCase& c) {
  DownloadManagerState area;
  for (const auto& id : c.queued) area.queue.push_back(queue_item(id));
  area.active = c.active;
  // The index keeps the paths distinct, so that 25 inserts leave 25 entries.
  for (std::size_t i = 0; i < c.completed; ++i) {
    area.completed_paths.insert("/d/" + std::to_string(i) + ".mp3");
  }
  for (std::size_t i = 0; i < c.failed; ++i)
    area.failed.push_back(queue_item("f" + std::to_string(i)));
  area.download_path = "/home/me/Backups";
  // A file is in exactly one of the four groups, so their sum is the size of the job: 1 completed
  // and 2 failed make 3.
  area.job.files = c.queued.size() + c.active.size() + c.completed + c.failed;
  area.job.on_disk_files = c.on_disk;
  return area;
}

const std::vector<NoticeCase> kCases = {
    {"file with more queued",
     "download-complete",
     R"({"filename":"a.mp3","id":"a"})",
     {"b"},
     {},
     1,
     0,
     std::nullopt},
    {"file while another transfers",
     "download-complete",
     R"({"filename":"a.mp3","id":"a"})",
     {},
     {"b"},
     1,
     0,
     std::nullopt},
    {"last file of a clean job",
     "download-complete",
     R"({"filename":"a.mp3","id":"a"})",
     {},
     {},
     25,
     0,
     UserNotice{"Download complete", "25 files downloaded — /home/me/Backups", true}},
    {"last file after failures",
     "download-complete",
     R"({"filename":"a.mp3","id":"a"})",
     {},
     {},
     1,
     2,
     UserNotice{"Download finished with errors",
                "1 file downloaded, 2 files failed — /home/me/Backups", true}},
    {"failure mid-job, outside text kept as is",
     "download-error",
     kErrorPayload,
     {"c"},
     {},
     0,
     1,
     UserNotice{"A file could not be downloaded",
                "b \u2039i\u203Alive\u2039/i\u203A.mp3: HTTP 404"}},
    {"failure of the last file ends the job",
     "download-error",
     kErrorPayload,
     {},
     {},
     3,
     1,
     UserNotice{"Download finished with errors",
                "3 files downloaded, 1 file failed — /home/me/Backups", true}},
    {"last file of a job that found some in place",
     "download-complete",
     R"({"filename":"a.mp3","id":"a"})",
     {},
     {},
     5,
     0,
     UserNotice{"Download complete",
                "2 files downloaded, 3 files already in the backup — /home/me/Backups", true},
     3},
    {"progress never notifies", "download-progress", "{}", {}, {}, 0, 0, std::nullopt},
};

TEST(JobNotices, EachEventCallsForTheNoticeTheAreaWarrants) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(notice_for_event(c.event, c.payload, area_of(c)), c.expected);
  }
}

TEST(JobNotices, TheShellForwardsEventsThenHandsOverTheNotice) {
  test::Sandbox sandbox;
  test::TestCore core{sandbox.paths()};
  // The cast is unchecked and relies on TestCore holding a FakeShell; wrapping that same object
  // lets the test see what the wrapper passes on.
  auto fake = std::static_pointer_cast<test::FakeShell>(core.ctx.shell);
  NoticingShell shell(fake, core.ctx.state);
  core.state().download_area.with([](DownloadManagerState& area) {
    area.queue.push_back(queue_item("b"));
    area.completed_paths.insert("/d/a.mp3");
    area.job.files = 2;
  });
  shell.emit("download-complete", JsonText{R"({"filename":"a.mp3","id":"a"})"});
  EXPECT_TRUE(fake->notices().empty());

  // File b has to leave the queue before its event is sent, or the job would still count as
  // running and no notice would come.
  core.state().download_area.with([](DownloadManagerState& area) {
    area.queue.clear();
    area.completed_paths.insert("/d/b.mp3");
  });
  shell.emit("download-complete", JsonText{R"({"filename":"b.mp3","id":"b"})"});
  ASSERT_EQ(fake->events().size(), 2u);
  EXPECT_EQ(fake->events()[1].payload, R"({"filename":"b.mp3","id":"b"})");
  EXPECT_EQ(fake->notices(),
            (std::vector<UserNotice>{{"Download complete", "2 files downloaded", true}}));
}

TEST(JobNotices, AnUnreadablePayloadStillNamesTheFailure) {
  DownloadManagerState area;
  area.queue.push_back(queue_item("c"));
  // The queued file keeps the job open, so this is the single-failure notice, with an empty text
  // in place of name and reason.
  EXPECT_EQ(notice_for_event("download-error", "not json", area),
            (UserNotice{"A file could not be downloaded", ""}));
}

}  // namespace
}  // namespace orv
