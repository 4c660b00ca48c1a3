/*
 * Checks that a state snapshot on disk plus the journal of records appended after it give back the
 * download area held in memory. The replay tests build record text from a source area and apply it
 * to a second area that starts out with the same queue. The fixture tests go through real files:
 * start_job writes a snapshot, change alters the area, save_progress picks between appending and
 * rewriting, and reloaded reads the result into a fresh state for comparison with kept(). A
 * journal counts only if its header carries its snapshot's timestamp, so several tests break or
 * mismatch that link. The last group loads stored golden files and compares freshly written
 * records with them.
 */
#include "download/state_journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "download/state_file.h"
#include "json/json_reader.h"
#include "support/recording_log.h"
#include "support/sandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kStudio = 7;
// The timestamp that ties a journal to its snapshot: replay_journal gets it as the expected value,
// and a header made with kStamp - 1 must be refused.
constexpr std::uint64_t kStamp = 1765843200123;
// Small enough that a few queued items already use the journal.
constexpr std::uint64_t kThreshold = 256;

// Item n has size 1000 + n, so a byte total tells which items were counted: items 0 and 1 give
// 2001. Two areas built with the same count hold equal items, which lets records taken from one be
// replayed on the other.
DownloadItem make_item(int n) {
  DownloadItem item;
  item.id = "1700000000000-c" + std::to_string(n);
  item.catalog_id = "c" + std::to_string(n);
  item.batch_id = "1700000000000";
  item.key = "media/" + std::to_string(n);
  item.filename = "file " + std::to_string(n) + ".mp4";
  item.path = "/downloads/studio";
  item.size = 1000 + static_cast<std::uint64_t>(n);
  return item;
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The same string goes into completed_paths and into the "done" record, so live and replayed areas
// can be compared by it.
std::string final_path(const DownloadItem& item) {
  return item.path + "/" + item.filename;
}

DownloadManagerState area_of(int items) {
  DownloadManagerState area;
  area.studio_id = kStudio;
  area.download_path = "/downloads";
  for (int n = 0; n < items; ++n) area.queue.push_back(make_item(n));
  return area;
}

// What a finished transfer does to the area, in one locked section.
void finish_front(DownloadManagerState& area) {
  // The item is moved out before pop_front destroys its slot in the queue. The record written at
  // the end still needs its id, path and size.
  DownloadItem item = std::move(area.queue.front());
  area.queue.pop_front();
  area.completed_paths.insert(final_path(item));
  area.completed_bytes += item.size;
  area.bytes_downloaded += item.size;
  // The record goes into journal_pending in the same step as the change it describes. A change
  // made without a record has to set needs_snapshot instead, or a save would have nothing to tell
  // a later load about it.
  journal_completed(area, item, final_path(item), item.size);
}

void fail_front(DownloadManagerState& area) {
  DownloadItem item = std::move(area.queue.front());
  area.queue.pop_front();
  // Status and error are set before the record is written, because a replay has to restore the
  // error text from the record.
  item.status = item_status::kFailed;
  item.error = "HTTP 404";
  // Must come before the push_back below, which moves the item away and would leave the record to
  // be built from a moved-from item.
  journal_failed(area, item);
  area.failed.push_back(std::move(item));
}

// The parts of the area a state file keeps.
struct Kept {
  std::vector<std::string> queue;
  std::vector<std::string> failed;
  std::vector<std::string> completed;
  std::uint64_t completed_bytes = 0;
  std::uint64_t bytes_downloaded = 0;
  bool operator==(const Kept&) const = default;
};

// Reduces an area to values that == can compare. Queue and failed keep their order, since order is
// part of what a reload must restore. The completed paths are sorted, so two areas with the same
// paths compare equal whatever order their sets iterate in.
Kept kept_of(const DownloadManagerState& area) {
  Kept kept;
  for (const DownloadItem& item : area.queue) kept.queue.push_back(item.id);
  for (const DownloadItem& item : area.failed) kept.failed.push_back(item.id);
  kept.completed.assign(area.completed_paths.begin(), area.completed_paths.end());
  std::sort(kept.completed.begin(), kept.completed.end());
  kept.completed_bytes = area.completed_bytes;
  kept.bytes_downloaded = area.bytes_downloaded;
  return kept;
}

TEST(JournalReplay, AppliesOnlyTheJournalOfItsSnapshotAndSkipsBrokenLines) {
  DownloadManagerState source = area_of(4);
  finish_front(source);
  fail_front(source);
  // Two lines: item 0 done, then item 1 failed. Applied to a fresh area of four, both leave 2
  // queued. Cutting 7 bytes off the end spoils the second line, so just item 0 leaves and 3 stay
  // queued.
  const std::string records = source.journal_pending;
  const std::string header = journal_header(kStamp);

  struct Case {
    const char* name;
    std::string journal;
    // applies tells whether the header matched the snapshot; clean tells whether every line could
    // be used. A garbage line in the middle clears clean, yet the records after it still take
    // effect, hence 2 queued there as in the whole journal.
    bool applies;
    bool clean;
    std::size_t queued_after;
  };
  const std::vector<Case> cases = {
      {"whole", header + records, true, true, 2},
      {"older snapshot", journal_header(kStamp - 1) + records, false, false, 4},
      {"no header", records, false, false, 4},
      {"empty", "", false, false, 4},
      {"last line cut", header + records.substr(0, records.size() - 7), true, false, 3},
      {"garbage line", header + "{\"done\":\n" + records, true, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own area, as a replay that applies takes items out of the queue.
    DownloadManagerState area = area_of(4);
    const ReplayOutcome outcome = replay_journal(c.journal, kStamp, area);
    EXPECT_EQ(outcome.applies, c.applies);
    EXPECT_EQ(outcome.clean, c.clean);
    EXPECT_EQ(area.queue.size(), c.queued_after);
  }
}

TEST(JournalReplay, ReplayingTwiceCountsNothingTwice) {
  DownloadManagerState source = area_of(5);
  finish_front(source);
  finish_front(source);
  fail_front(source);
  // The closing record states a total rather than an increment: bytes_downloaded must end at 5000,
  // not at 5000 plus the 2001 bytes of the two finished items.
  const std::string journal =
      journal_header(kStamp) + source.journal_pending + journal_bytes_downloaded(5000);

  DownloadManagerState area = area_of(5);
  replay_journal(journal, kStamp, area);
  const Kept once = kept_of(area);
  // The second replay meets an area where the named items have already left the queue. It must
  // neither add their sizes to completed_bytes again nor list the failed item a second time.
  replay_journal(journal, kStamp, area);
  EXPECT_EQ(kept_of(area), once);
  EXPECT_EQ(once.queue.size(), 2u);
  EXPECT_EQ(once.failed.size(), 1u);
  EXPECT_EQ(once.completed_bytes, 1000u + 1001u);
  EXPECT_EQ(once.bytes_downloaded, 5000u);
}

// A media listed in two playlists is queued twice under one id, once per
// folder: each record names one of the two, and replaying it twice changes
// nothing more.
TEST(JournalReplay, ARecordNamesOneOfTwoItemsSharingAnId) {
  // Both copies share id, filename and size and differ just in path, so their final paths are what
  // tells them apart.
  DownloadItem sunday = make_item(1);
  sunday.path = "/downloads/studio/Sunday_Services";
  DownloadItem youth = sunday;
  youth.path = "/downloads/studio/Youth_Kids";
  const DownloadItem other = make_item(2);
  auto done = [](const DownloadItem& item) {
    // A throwaway area serves to collect the text of one record; its other contents are not looked
    // at.
    DownloadManagerState area;
    journal_completed(area, item, final_path(item), item.size);
    return area.journal_pending;
  };
  // Takes the item by value, because it sets status and error and the caller's copy must stay as
  // queued.
  auto failed = [](DownloadItem item) {
    item.status = item_status::kFailed;
    item.error = "HTTP 404";
    DownloadManagerState area;
    journal_failed(area, item);
    return area.journal_pending;
  };
  // No version wrote a "done" without its path: it can only be matched by
  // id, which is safe only when one item has that id.
  auto done_without_path = [](const DownloadItem& item) {
    return R"({"done":")" + item.id + "\"}\n";
  };

  struct Case {
    const char* name;
    std::string records;
    // Paths rather than ids are compared, since an id would not show which of the two copies left
    // the queue. In the case with no path and two matches, all three items must stay. With one
    // match the item leaves the queue, but completed stays 0 because the record gives no path to
    // remember.
    std::vector<std::string> queued;  // final paths, in order
    std::vector<std::string> failed;
    std::size_t completed;
  };
  const std::vector<Case> cases = {
      {"one copy done", done(sunday), {final_path(youth), final_path(other)}, {}, 1},
      {"both copies done", done(sunday) + done(youth), {final_path(other)}, {}, 2},
      {"one copy failed",
       failed(youth),
       {final_path(sunday), final_path(other)},
       {final_path(youth)},
       0},
      {"both copies failed",
       failed(sunday) + failed(youth),
       {final_path(other)},
       {final_path(sunday), final_path(youth)},
       0},
      {"one done, one failed",
       done(sunday) + failed(youth),
       {final_path(other)},
       {final_path(youth)},
       1},
      {"no path, two items with the id",
       done_without_path(sunday),
       {final_path(sunday), final_path(youth), final_path(other)},
       {},
       0},
      {"no path, one item with the id",
       done_without_path(other),
       {final_path(sunday), final_path(youth)},
       {},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadManagerState area = area_of(0);
    area.queue = {sunday, youth, other};
    const std::string journal = journal_header(kStamp) + c.records;
    // The second round replays the same journal on the result of the first and must meet the same
    // expectations. After "one copy done", for instance, a match by id alone would now take the
    // remaining copy as well.
    for (int round = 0; round < 2; ++round) {
      replay_journal(journal, kStamp, area);
      std::vector<std::string> queued;
      for (const DownloadItem& item : area.queue) queued.push_back(final_path(item));
      std::vector<std::string> failed_paths;
      for (const DownloadItem& item : area.failed) failed_paths.push_back(final_path(item));
      EXPECT_EQ(queued, c.queued);
      EXPECT_EQ(failed_paths, c.failed);
      EXPECT_EQ(area.completed_paths.size(), c.completed);
    }
  }
}

TEST(JournalReplay, AFailedItemKeepsItsErrorAndFinishedPathsWithOddBytesSurvive) {
  DownloadManagerState source = area_of(2);
  // The journal holds one record per line, so a raw newline in a name would split its record in
  // two. The quotes would end a JSON string early, and the byte 0xff cannot occur in UTF-8. The
  // target area below gets the same name, so that record and queued item describe the same file.
  source.queue.front().filename = "line\nbreak \"quoted\" \xff.mp4";
  finish_front(source);
  fail_front(source);
  DownloadManagerState area = area_of(2);
  area.queue.front().filename = "line\nbreak \"quoted\" \xff.mp4";
  replay_journal(journal_header(kStamp) + source.journal_pending, kStamp, area);
  ASSERT_EQ(area.failed.size(), 1u);
  EXPECT_EQ(area.failed[0].error, "HTTP 404");
  EXPECT_EQ(area.failed[0].status, item_status::kFailed);
  EXPECT_EQ(area.completed_paths.size(), 1u);
  EXPECT_TRUE(area.queue.empty());
}

// Fixture in which app stands for the running process and the sandbox for its home folder.
// GoogleTest builds a new fixture for each test, so a test begins with its own app and must call
// start_job, or write the files itself, before there is anything to load.
class StateJournal : public test::SandboxTest {
 protected:
  test::RecordingLog log;
  fs::path state_path() const { return state_file_path(paths, kStudio); }
  fs::path journal_path() const { return journal_path_for(state_path()); }

  // Puts the area and the disk in step: the whole area is replaced, which no record describes, so
  // needs_snapshot forces a full write. Later saves can then append to a journal that follows this
  // snapshot. A failed ASSERT in here leaves this helper but not the test that called it.
  void start_job(int items) {
    app->download_area.with([&](DownloadManagerState& area) {
      area = area_of(items);
      area.needs_snapshot = true;
    });
    ASSERT_EQ(save_progress(*app, paths, log, std::nullopt, kThreshold), SaveOutcome::snapshot);
  }

  // Runs the change through download_area.with, so the change to the area and its journal record
  // are made in one locked section, as in the program.
  template <class Change>
  void change(Change&& what) {
    app->download_area.with(std::forward<Change>(what));
  }

  Kept kept() {
    return app->download_area.with([](const DownloadManagerState& area) { return kept_of(area); });
  }

  // A new process reading the same home folder.
  Kept reloaded() {
    auto fresh = make_app_state();
    // The studio id has to be set before load_state, which is given no id of its own and finds the
    // state file through the area.
    fresh->download_area.with([](DownloadManagerState& area) { area.studio_id = kStudio; });
    load_state(*fresh, paths, log);
    return fresh->download_area.with(
        [](const DownloadManagerState& area) { return kept_of(area); });
  }

  std::shared_ptr<AppState> app = make_app_state();
};

TEST_F(StateJournal, CompletionsGoToTheJournalAndALoadSeesThem) {
  start_job(40);
  // Kept so the test can show that a journal save leaves the snapshot's bytes untouched.
  const std::string snapshot = test::read_text(state_path());
  change([](DownloadManagerState& area) {
    finish_front(area);
    fail_front(area);
  });
  EXPECT_EQ(save_progress(*app, paths, log, std::nullopt, kThreshold), SaveOutcome::journal);
  EXPECT_EQ(test::read_text(state_path()), snapshot);
  ASSERT_TRUE(fs::exists(journal_path()));
  EXPECT_EQ(reloaded(), kept());

  // A save with nothing new writes nothing.
  const auto journal_size = fs::file_size(journal_path());
  // journal_pending has been written by the save before, so this one has nothing to append. It
  // still reports journal as its outcome, which is why the file size is checked too.
  EXPECT_EQ(save_progress(*app, paths, log, std::nullopt, kThreshold), SaveOutcome::journal);
  EXPECT_EQ(fs::file_size(journal_path()), journal_size);

  // The journal continues after a restart.
  auto restarted = make_app_state();
  restarted->download_area.with([](DownloadManagerState& area) { area.studio_id = kStudio; });
  load_state(*restarted, paths, log);
  restarted->download_area.with([](DownloadManagerState& area) { finish_front(area); });
  // The same completion is applied to app in memory without saving it. kept() then gives the
  // expected state for what the restarted process alone puts on disk.
  change([](DownloadManagerState& area) { finish_front(area); });
  EXPECT_EQ(save_progress(*restarted, paths, log, std::nullopt, kThreshold), SaveOutcome::journal);
  EXPECT_EQ(reloaded(), kept());
}

TEST_F(StateJournal, SmallFilesAndJobChangesAreWholeSnapshots) {
  start_job(40);
  change([](DownloadManagerState& area) { finish_front(area); });
  // Under a threshold above the file's size, every save is a snapshot.
  EXPECT_EQ(save_progress(*app, paths, log, std::nullopt, 1u << 30), SaveOutcome::snapshot);
  EXPECT_FALSE(fs::exists(journal_path()));
  // A change no record describes (a cancel, a new job) forces one too.
  change([](DownloadManagerState& area) {
    // Clearing the queue writes no record. Without needs_snapshot the save could treat the area as
    // unchanged and a reload would bring the items back.
    area.queue.clear();
    area.needs_snapshot = true;
  });
  EXPECT_EQ(save_progress(*app, paths, log, std::nullopt, kThreshold), SaveOutcome::snapshot);
  EXPECT_EQ(reloaded().queue.size(), 0u);
}

TEST_F(StateJournal, AJournalHalfTheSizeOfANewSnapshotIsFoldedIntoOne) {
  start_job(40);
  const std::uint64_t snapshot_size = fs::file_size(state_path());
  int finished = 0;
  bool folded = false;
  // Stops at 39 of the 40 items, so finish_front always finds an item to take even if folding
  // never happens. Saving after each completion lets the journal grow by one record at a time.
  while (!folded && finished < 39) {
    change([](DownloadManagerState& area) { finish_front(area); });
    ++finished;
    folded = save_progress(*app, paths, log, std::nullopt, kThreshold) == SaveOutcome::snapshot;
  }
  // Folded once the journal neared half of what the shrinking queue's
  // snapshot would take, long before the job's end.
  ASSERT_TRUE(folded);
  EXPECT_LT(finished, 35);
  // The new snapshot is smaller than the first one because finished items have left the queue, and
  // a queued item takes more text than the completed path that replaces it.
  EXPECT_LT(fs::file_size(state_path()), snapshot_size);
  EXPECT_FALSE(fs::exists(journal_path()));
  EXPECT_TRUE(parse_json<DownloadState>(test::read_text(state_path())));
  EXPECT_EQ(reloaded(), kept());
}

TEST_F(StateJournal, AJournalLeftByACrashAfterTheSnapshotIsIgnored) {
  start_job(40);
  change([](DownloadManagerState& area) {
    finish_front(area);
    finish_front(area);
  });
  ASSERT_EQ(save_progress(*app, paths, log, std::nullopt, kThreshold), SaveOutcome::journal);
  // Its header carries the timestamp of the snapshot from start_job. Put back after save_state has
  // written a newer snapshot, it no longer matches and a load must pass over it.
  const std::string old_journal = test::read_text(journal_path());
  save_state(*app, paths, log);             // the snapshot lands and the journal goes...
  write_text(journal_path(), old_journal);  // ...unless the process died in between
  const Kept now = kept();
  EXPECT_EQ(reloaded(), now);
  EXPECT_EQ(now.completed_bytes, 1000u + 1001u);
}

// The file and its journal together hold the area: a save that finds the
// area back at the snapshot's content (a file failed for good, then the job
// was cancelled and the failed file retried) still has a journal to replace.
TEST_F(StateJournal, ASaveBackAtTheSnapshotsContentStillReplacesItsJournal) {
  start_job(1);
  change(fail_front);
  ASSERT_EQ(save_progress(*app, paths, log, std::nullopt, kThreshold), SaveOutcome::journal);
  change([](DownloadManagerState& area) {
    area.queue.clear();
    DownloadItem retried = std::move(area.failed.front());
    area.failed.clear();
    // Status, error and retries are put back to their values in the snapshot, so the area's
    // content equals the file's again although a journal with a "failed" record lies beside it.
    retried.status = item_status::kQueued;
    retried.error.reset();
    retried.retries = 0;
    area.queue.push_back(std::move(retried));
    area.needs_snapshot = true;
  });
  // If this save compared the area with the snapshot alone, it would find no difference and skip
  // the write. The journal would stay, and the next load would replay its record and move the item
  // from the queue to failed again.
  save_state(*app, paths, log);
  EXPECT_FALSE(fs::exists(journal_path()));
  EXPECT_EQ(reloaded(), kept());
  EXPECT_EQ(kept().queue.size(), 1u);
}

TEST_F(StateJournal, ALineCutByACrashIsIgnoredAndTheNextSaveIsASnapshot) {
  start_job(40);
  change([](DownloadManagerState& area) { finish_front(area); });
  ASSERT_EQ(save_progress(*app, paths, log, std::nullopt, kThreshold), SaveOutcome::journal);
  // The expected result of the load below: the first record is whole on disk, the second is not,
  // so the area must come back as it was at this point.
  const Kept after_first = kept();
  const auto first_size = fs::file_size(journal_path());
  change([](DownloadManagerState& area) { finish_front(area); });
  ASSERT_EQ(save_progress(*app, paths, log, std::nullopt, kThreshold), SaveOutcome::journal);
  // The process dies part-way through writing the second record.
  fs::resize_file(journal_path(), first_size + 20);

  auto restarted = make_app_state();
  restarted->download_area.with([](DownloadManagerState& area) { area.studio_id = kStudio; });
  load_state(*restarted, paths, log);
  const Kept loaded =
      restarted->download_area.with([](const DownloadManagerState& area) { return kept_of(area); });
  EXPECT_EQ(loaded.queue, after_first.queue);
  EXPECT_EQ(loaded.completed, after_first.completed);
  restarted->download_area.with([](DownloadManagerState& area) { finish_front(area); });
  // A snapshot is due here although the change has a record. Appended to the journal, that record
  // would run on from the 20 leftover bytes and become part of an unreadable line.
  EXPECT_EQ(save_progress(*restarted, paths, log, std::nullopt, kThreshold), SaveOutcome::snapshot);
  EXPECT_FALSE(fs::exists(journal_path()));
}

// A state file and the journal following it, as written by this version:
// they must keep loading. The journal's last line was cut by a crash.
TEST_F(StateJournal, TheGoldenStateAndJournalLoad) {
  sandbox.write_file(".orvelle-downloader/state-42.json",
                     test::read_text(test::golden("state_full.json")));
  sandbox.write_file(".orvelle-downloader/state-42.journal",
                     test::read_text(test::golden("state_full.journal")));
  // Must match the 42 in the file names above, as load_state looks for the files of the area's
  // studio.
  app->download_area.with([](DownloadManagerState& area) { area.studio_id = 42; });
  load_state(*app, paths, log);
  app->download_area.with([](const DownloadManagerState& area) {
    EXPECT_TRUE(area.queue.empty());
    ASSERT_EQ(area.failed.size(), 2u);
    EXPECT_EQ(area.failed[1].id, "1700000000000-a-7");
    EXPECT_EQ(area.failed[1].filename, "Café ☕.mp3");
    EXPECT_EQ(area.failed[1].error, "HTTP 404");
    EXPECT_EQ(area.completed_paths.note_of(
                  "/home/ana/Downloads/Orvelle/Spring Tour/01 - Opening (h).mp4"),
              "v-12");
    EXPECT_EQ(area.completed_paths.size(), 2u);
    // The second figure is the size in the journal's "done" record, so the sum shows that the
    // journal was added to the state file's own count and did not replace it.
    EXPECT_EQ(area.completed_bytes, 98765u + 18000000u);
    EXPECT_EQ(area.bytes_downloaded, 123999999u);
    // The cut line leaves a snapshot due, so nothing is appended behind it.
    EXPECT_TRUE(area.needs_snapshot);
  });
  // The golden lines are what this version writes.
  DownloadManagerState written;
  DownloadItem done;
  done.id = "1700000000000-v-12";
  done.catalog_id = "v-12";
  journal_completed(written, done, "/home/ana/Downloads/Orvelle/Spring Tour/01 - Opening (h).mp4",
                    18000000);
  const std::string golden = test::read_text(test::golden("state_full.journal"));
  // Compares just the start, since the golden journal goes on with further lines, the last of them
  // cut. A change to the header or to the form of a "done" record fails here, before files already
  // on users' disks stop loading.
  EXPECT_TRUE(golden.starts_with(journal_header(1700000000123) + written.journal_pending));
}

// A journal of the version before completions named their entry: its files
// count as completed, by an entry not known.
TEST_F(StateJournal, AJournalWithoutEntriesLoads) {
  sandbox.write_file(".orvelle-downloader/state-42.json",
                     test::read_text(test::golden("state_full.json")));
  sandbox.write_file(".orvelle-downloader/state-42.journal",
                     test::read_text(test::golden("state_without_entries.journal")));
  app->download_area.with([](DownloadManagerState& area) { area.studio_id = 42; });
  load_state(*app, paths, log);
  app->download_area.with([](const DownloadManagerState& area) {
    // A path without a known entry gives an empty note but still counts: completed_bytes below
    // includes its 18000000. The other path keeps the note v-11 from the state file, so replaying
    // the journal must not disturb notes already loaded.
    EXPECT_EQ(area.completed_paths.note_of(
                  "/home/ana/Downloads/Orvelle/Spring Tour/01 - Opening (h).mp4"),
              "");
    EXPECT_EQ(
        area.completed_paths.note_of("/home/ana/Downloads/Orvelle/Spring Tour/00 - Intro.mp4"),
        "v-11");
    EXPECT_EQ(area.completed_bytes, 98765u + 18000000u);
  });
}

// A state file and journal that keep the validators files were downloaded
// with, as this version writes them; the state file's own "" stays none.
TEST_F(StateJournal, TheValidatorsOfTheGoldenStateAndJournalLoad) {
  sandbox.write_file(".orvelle-downloader/state-42.json",
                     test::read_text(test::golden("state_with_validators.json")));
  sandbox.write_file(".orvelle-downloader/state-42.journal",
                     test::read_text(test::golden("state_with_validators.journal")));
  app->download_area.with([](DownloadManagerState& area) { area.studio_id = 42; });
  load_state(*app, paths, log);
  app->download_area.with([](const DownloadManagerState& area) {
    // This local name hides the fixture's paths, which are the sandbox's folders; here it is the
    // set of completed files.
    const PathSet& paths = area.completed_paths;
    // A validator is kept as opaque text. The double quotes around an entity tag belong to its
    // value, so they and the escaped ones inside must survive the JSON round trip. The third file
    // has a date in place of a tag.
    EXPECT_EQ(paths.validator_of("/home/ana/Downloads/Orvelle/Spring Tour/00 - Intro.mp4"),
              "\"5f3a-\\\"quoted\\\"\"");
    EXPECT_EQ(paths.validator_of("/home/ana/Downloads/Orvelle/Spring Tour/01 - Opening (h).mp4"),
              "\"e-12\"");
    EXPECT_EQ(paths.validator_of("/home/ana/Downloads/Orvelle/x.pdf"),
              "Tue, 02 Jan 2024 03:04:05 GMT");
  });
  DownloadManagerState written;
  DownloadItem done;
  done.id = "1700000000000-v-12";
  done.catalog_id = "v-12";
  journal_completed(written, done, "/home/ana/Downloads/Orvelle/Spring Tour/01 - Opening (h).mp4",
                    18000000, "\"e-12\"");
  const std::string golden = test::read_text(test::golden("state_with_validators.journal"));
  EXPECT_TRUE(golden.starts_with(journal_header(1700000000123) + written.journal_pending));
}

TEST_F(StateJournal, DeletingTheStateRemovesItsJournal) {
  start_job(40);
  change([](DownloadManagerState& area) { finish_front(area); });
  // The journal outcome makes sure there are two files to remove, so the missing journal at the
  // end is the work of delete_state_file.
  ASSERT_EQ(save_progress(*app, paths, log, std::nullopt, kThreshold), SaveOutcome::journal);
  delete_state_file(paths, kStudio);
  EXPECT_FALSE(fs::exists(state_path()));
  EXPECT_FALSE(fs::exists(journal_path()));
}

}  // namespace
}  // namespace orv
