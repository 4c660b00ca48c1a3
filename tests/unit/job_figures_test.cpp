// The job's figures and state words as the page reads them, and the rules
// that tell an unreachable service from a failing file.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "download/download_area.h"
#include "download/failure_reason.h"
#include "download/job_tally.h"
#include "download/queue_status.h"
#include "download/service_wait.h"
#include "support/fake_shell.h"
#include "support/queue_items.h"
#include "support/sandbox.h"

namespace orv {
namespace {

using namespace std::chrono_literals;
using test::queue_item;

DownloadItem sized(const std::string& id, std::uint64_t size) {
  DownloadItem item = queue_item(id);
  item.size = size;
  return item;
}

// A job of four 100-byte files and one found on disk (50 bytes), taken
// through the steps a user sees; each step's figures must add up.
TEST(JobFigures, AJobAddsUpAtEveryStep) {
  DownloadManagerState area;
  // The queue is filled before the tally begins, because the tally takes its totals from it: 4 x
  // 100 bytes queued and 50 on disk make 450 bytes in 5 files.
  for (const char* id : {"a", "b", "c", "d"}) area.queue.push_back(sized(id, 100));
  begin_job_tally(area, 1, 50);

  struct Step {
    const char* name;
    void (*change)(DownloadManagerState&);
    JobFigures expected;  // files, done, on disk, bytes, done, on disk, left, failed, %
  };
  // The steps act on one area and build on each other, so their order is part of the test and none
  // can be run alone.
  const std::vector<Step> steps = {
      {"at the start",
       [](DownloadManagerState&) {},
       {5, 1, 1, 450, 50, 50, 4, 0, 50.0 / 450 * 100}},
      {"half of a in its part file",
       [](DownloadManagerState& a) { tally_partial(a, "/d/a.mp3", 50); },
       {5, 1, 1, 450, 100, 50, 4, 0, 100.0 / 450 * 100}},
      {"a done",
       [](DownloadManagerState& a) {
         // The item leaves the queue before it is tallied, which takes the files left from 4 to 3.
         // Its 50 partial bytes give way to the full 100, so the bytes done are 50 + 100 = 150 and
         // not 200.
         a.queue.take_front();
         tally_completed(a, "/d/a.mp3", 100, true);
       },
       {5, 2, 1, 450, 150, 50, 3, 0, 150.0 / 450 * 100}},
      {"b failed for good after 30 bytes",
       [](DownloadManagerState& a) {
         // The 30 bytes of b are taken out again when it fails, so the bytes done stay at 150. The
         // file moves from those left to those failed, 3 and 0 becoming 2 and 1.
         tally_partial(a, "/d/b.mp3", 30);
         a.failed.push_back(a.queue.take_front());
         tally_failed(a, "/d/b.mp3");
       },
       {5, 2, 1, 450, 150, 50, 2, 1, 150.0 / 450 * 100}},
      {"c paused after 40 bytes: they stay counted",
       [](DownloadManagerState& a) {
         tally_partial(a, "/d/c.mp3", 40);
         a.paused = true;
       },
       {5, 2, 1, 450, 190, 50, 2, 1, 190.0 / 450 * 100}},
      {"cancelled: c and d leave the job",
       [](DownloadManagerState& a) {
         // The totals stay at 5 files and 450 bytes. What goes are the two files left, worth 200
         // bytes, and the 40 partial bytes of c, which brings the bytes done from 190 back to 150.
         a.queue.clear();
         tally_dropped(a, 2, 200);
       },
       {5, 2, 1, 450, 150, 50, 0, 1, 150.0 / 450 * 100}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change(area);
    EXPECT_EQ(job_figures(area), step.expected);
  }
}

TEST(JobFigures, EdgesOfAJob) {
  struct Case {
    const char* name;
    std::vector<DownloadItem> queued;
    std::uint64_t on_disk_files;
    std::uint64_t on_disk_bytes;
    double percentage;
    std::uint64_t files_done;
  };
  // The percentage goes by bytes where sizes are known and by files where none are: two of four
  // files is 50. UINT64_MAX is taken as unknown, because adding it to the 10 bytes on disk would
  // wrap the total round to 9. The known bytes are then all there, so that case reads 100 with one
  // file still queued.
  const std::vector<Case> cases = {
      {"no job", {}, 0, 0, 0.0, 0},
      {"everything already on disk", {}, 3, 300, 100.0, 3},
      {"everything on disk, sizes unknown", {}, 2, 0, 100.0, 2},
      {"sizes unknown: files count", {sized("a", 0), sized("b", 0)}, 2, 0, 50.0, 2},
      {"an older file's unknown size is no size", {sized("a", UINT64_MAX)}, 1, 10, 100.0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadManagerState area;
    for (const DownloadItem& item : c.queued) area.queue.push_back(item);
    begin_job_tally(area, c.on_disk_files, c.on_disk_bytes);
    const JobFigures f = job_figures(area);
    EXPECT_DOUBLE_EQ(f.percentage, c.percentage);
    EXPECT_EQ(f.files_done, c.files_done);
  }
}

// A second job counts its own files: those an earlier one left queued join
// it, those the earlier one finished do not.
TEST(JobFigures, ASecondJobCountsOnlyWhatIsItsOwn) {
  DownloadManagerState area;
  for (const char* id : {"a", "b"}) area.queue.push_back(sized(id, 10));
  begin_job_tally(area, 0, 0);
  area.queue.take_front();
  tally_completed(area, "/d/a.mp3", 10, true);
  // The path of a outlives the first job. In the second job a must count once, through the on-disk
  // figures handed to the tally, and not again as a file completed earlier.
  area.completed_paths.insert("/d/a.mp3");

  area.queue.push_back(sized("c", 10));
  begin_job_tally(area, 1, 10);  // a is on disk for the new job
  const JobFigures f = job_figures(area);
  EXPECT_EQ(f.files, 3u);  // b left over, c new, a in place
  EXPECT_EQ(f.files_done, 1u);
  EXPECT_EQ(f.on_disk_files, 1u);
  // 10 bytes each for b, c and a; the 10 that the first job tallied for a are not added on top.
  EXPECT_EQ(f.bytes, 30u);
  EXPECT_EQ(f.bytes_done, 10u);
}

// A stop between a file's rename and its record, or a size the catalog
// changed, leaves bytes uncounted: a job with every file in place still
// reads 100 % and all its bytes, never "52 / 52 files" at 98 %.
TEST(JobFigures, EveryFileInPlaceIsAllTheBytes) {
  DownloadManagerState area;
  area.queue.push_back(sized("a", 100));
  area.queue.push_back(sized("b", 100));
  begin_job_tally(area, 0, 0);
  area.queue.take_front();
  tally_completed(area, "/d/a.mp3", 100, true);
  // Taken without tally_completed, so only 100 bytes were recorded. With nothing queued or failed,
  // both files count as done and the bytes are raised to the full 200.
  area.queue.take_front();  // b's record was lost
  const JobFigures f = job_figures(area);
  EXPECT_EQ(f.files_done, 2u);
  EXPECT_EQ(f.bytes_done, 200u);
  EXPECT_DOUBLE_EQ(f.percentage, 100.0);
}

TEST(JobFigures, AFileWithoutAKnownSizeJoinsTheBytesWhenItIsDone) {
  DownloadManagerState area;
  area.queue.push_back(sized("a", 0));
  begin_job_tally(area, 0, 0);
  area.queue.take_front();
  // The last argument is false where the size was not known beforehand. The 70 bytes then join the
  // total as well as the bytes done; otherwise the job would have 70 bytes done out of 0.
  tally_completed(area, "/d/a.mp3", 70, false);
  const JobFigures f = job_figures(area);
  EXPECT_EQ(f.bytes, 70u);
  EXPECT_EQ(f.bytes_done, 70u);
  EXPECT_DOUBLE_EQ(f.percentage, 100.0);
}

TEST(QueueState, OneWordForWhatTheQueueDoes) {
  // One moment serves all cases, so a wait set 5 seconds ahead cannot run out while the table is
  // worked through.
  const auto now = std::chrono::steady_clock::now();
  struct Case {
    const char* name;
    bool queued, paused, cancelled, waiting, had_job;
    const char* expected;
  };
  // Several flags can be set at once, and the cases fix which one wins: a pause hides a wait, but
  // a pause with an empty queue reads as finished. An empty queue is "idle" only if there was no
  // job.
  const std::vector<Case> cases = {
      {"nothing yet", false, false, false, false, false, "idle"},
      {"queue running", true, false, false, false, true, "running"},
      {"paused with work left", true, true, false, false, true, "paused"},
      {"paused with nothing left", false, true, false, false, true, "finished"},
      {"cancelled", false, false, true, false, true, "cancelled"},
      {"waiting for the service", true, false, false, true, true, "waiting"},
      {"paused while waiting", true, true, false, true, true, "paused"},
      {"job done", false, false, false, false, true, "finished"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadManagerState area;
    if (c.queued) area.queue.push_back(queue_item("a"));
    area.paused = c.paused;
    area.cancelled = c.cancelled;
    // The wait carries the area's own generation, as a wait from an earlier one would belong to
    // work since cleared or switched.
    if (c.waiting) area.service_wait = {1, area.generation, now + 5s, "x"};
    if (c.had_job) area.job.files = 1;
    EXPECT_EQ(queue_state_of(area, now), c.expected);
    const QueueStatus s = queue_status_of(area, now);
    // The time to the next try goes with the word "waiting" alone, so the paused case has none
    // although its wait is still set.
    EXPECT_EQ(s.retry_in_ms.has_value(), std::string(c.expected) == "waiting");
  }
}

TEST(ServiceWait, OnlyAFailureToReachAnyServerIsTheService) {
  struct Case {
    const char* message;
    bool unreachable;
  };
  // The wording decides. A timeout with 0 bytes received means that no server answered, while 512
  // of 900 bytes means that one did. Searching for "Failed to connect" alone would not do, because
  // the stream error contains it too.
  const std::vector<Case> cases = {
      {"Request failed: Failed to connect to 127.0.0.1 port 47443 after 0 ms: Couldn't connect "
       "to server",
       true},
      {"Request failed: Could not resolve host: media.orvelle.test", true},
      {"Request failed: Connection timed out after 10001 milliseconds", true},
      {"Request failed: Operation timed out after 60000 milliseconds with 0 bytes received", true},
      {"URL fetch failed: URL request failed: Failed to connect to api port 443: Couldn't "
       "connect to server",
       true},
      {"Request failed: Operation timed out after 60000 milliseconds with 512 out of 900 bytes "
       "received",
       false},
      {"Request failed: Protocol \"file\" not supported", false},
      {"Stream error: Failed to connect to peer", false},  // bytes had come
      {"HTTP error: 503 Service Unavailable", false},
      {"Write error: No space left on device", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(is_service_unreachable(c.message), c.unreachable);
  }
}

TEST(ServiceWait, WaitsGrowToTheirCap) {
  // The wait doubles from 2000 with each miss: the fifth gives 2000 x 16 = 32000, the sixth would
  // give 64000 and is cut to 60000. Miss 40 shows that a long outage stays at the cap.
  const std::vector<std::pair<std::uint32_t, long>> cases = {{1, 2000},  {2, 4000},  {3, 8000},
                                                             {5, 32000}, {6, 60000}, {40, 60000}};
  for (const auto& [misses, expected] : cases) {
    SCOPED_TRACE(misses);
    EXPECT_EQ(service_wait_delay(misses, 2000, 60000).count(), expected);
  }
  // The first wait is the lower bound: a cap of 20 does not push it below 50.
  EXPECT_EQ(service_wait_delay(3, 50, 20).count(), 50);  // a cap below the first wait
}

// Transfers side by side that reach no server: each item goes back untried
// behind the others (a host that alone is gone keeps no one waiting), and
// the queue waits once for all of them, not once each.
TEST(ServiceWait, MissesCostNoAttemptAndWaitOnceTogether) {
  // Declared before the core, so it is destroyed after it and the core's folders last as long as
  // the core does.
  test::Sandbox sandbox;
  ServiceSettings settings = build_service_settings();
  settings.service_wait_first_ms = 1000;
  settings.service_wait_max_ms = 8000;
  test::TestCore core{sandbox.paths(), settings};
  const std::string refused = "Request failed: Couldn't connect to server";
  // c is queued while a and b are active, as if two transfers were running when the service went
  // away.
  core.state().download_area.with([](DownloadManagerState& area) {
    area.queue.push_back(queue_item("c"));
    for (const char* id : {"a", "b"}) enter_active(area, queue_item(id));
  });
  const NextStep first = wait_for_service(core.ctx, queue_item("a"), refused, 0);
  const NextStep second = wait_for_service(core.ctx, queue_item("b"), refused, 0);
  ASSERT_EQ(first.wake_after.size(), 1u);
  EXPECT_EQ(first.wake_after[0].count(), 1000);
  ASSERT_EQ(second.wake_after.size(), 1u);
  // The second miss joins the wait the first one began and gets what remains of it, so it may be a
  // little under 1000 but never more.
  EXPECT_LE(second.wake_after[0].count(), 1000);
  core.state().download_area.with([](const DownloadManagerState& area) {
    // Two items missed, but they count as one miss. Counting each would double the next wait for
    // every transfer that runs side by side.
    EXPECT_EQ(area.service_wait.misses, 1u);
    ASSERT_EQ(area.queue.size(), 3u);
    EXPECT_EQ(area.queue[0].id, "c");
    EXPECT_EQ(area.queue[1].id, "a");
    EXPECT_EQ(area.queue[2].id, "b");
    // A miss is no fault of the file, so it must not use up one of its retries.
    EXPECT_EQ(area.queue[1].retries, 0u);
    EXPECT_TRUE(area.active.empty());
    EXPECT_EQ(queue_state_of(area, std::chrono::steady_clock::now()), "waiting");
  });
  // An answer ends the wait at once, without its second having to pass; the three queued items
  // then make the state "running".
  core.state().download_area.with(service_answered);
  EXPECT_EQ(get_queue_status(core.state()).state, "running");
}

TEST(FailureReason, SaysWhyInWordsAndKeepsTheText) {
  // The reasons rest on parts of the message, such as the status code or the text after the
  // prefix. A message that fits none of them still gets a general sentence, so the user never sees
  // an empty reason.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"HTTP error: 404 Not Found", "The file is no longer on the server."},
      {"HTTP error: 403 Forbidden", "The server refused access to this file."},
      {"HTTP error: 502 Bad Gateway", "The server had a problem with this file; try again later."},
      {"Write error: No space left on device", "The disk is full."},
      {"Incomplete: got 10 of 20 bytes", "The server sent less than the whole file."},
      {"Request failed: Could not resolve host: x", "The service could not be reached."},
      {"Failed to create directory: \"/d/x\" is a file, not a folder",
       "A file stands where the file's folder must be."},
      {"something new", "The file could not be downloaded."},
  };
  for (const auto& [message, reason] : cases) {
    SCOPED_TRACE(message);
    EXPECT_EQ(failure_reason(message), reason);
  }
  DownloadManagerState area;
  DownloadItem failed = queue_item("a", item_status::kFailed);
  failed.error = "HTTP error: 404 Not Found";
  area.failed.push_back(failed);
  // Compared character by character, so the order of the keys counts. The reason is added beside
  // the original error text, which stays as it was.
  EXPECT_EQ(failed_files_of(area).text,
            R"([{"id":"a","filename":"a.mp3","path":"/d","reason":"The file is no longer on )"
            R"(the server.","error":"HTTP error: 404 Not Found"}])");
}

}  // namespace
}  // namespace orv
