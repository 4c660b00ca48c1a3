/*
 * Exercises the saving of the download area to a state file and its loading back, on real files in
 * a sandbox home. Tests fill the area inside download_area.with, call save_state or load_state,
 * then look at the file or at the area again. The area's studio_id selects the file, so it has to
 * be set before either call, except where load_state_for_studio is given the studio. Beyond the
 * plain round trip, the tests cover older files, unreadable files, transfers cut off midway,
 * concurrent savers and a process killed while it saves.
 */
#include "download/state_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "download/download_area.h"
#include "download/studio_switch.h"
#include "json/json_reader.h"
#include "runtime/home_dir.h"
#include "support/recording_log.h"
#include "support/sandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using ::testing::UnorderedElementsAre;

// The item has a key and no url, and its catalog_id has no slash, so loading does not take it for
// one of the older items that need migrating.
DownloadItem make_item(const std::string& id, const std::string& status) {
  DownloadItem item;
  item.id = id;
  item.catalog_id = "c-" + id;
  item.batch_id = "1700000000000";
  item.key = "media/" + id;
  item.filename = id + ".mp4";
  item.path = "/downloads";
  item.size = 100;
  item.status = status;
  return item;
}

// Reads a state file the way the loaders do.
Result<DownloadState> read_state(const fs::path& path) {
  return parse_json<DownloadState>(test::read_text(path));
}

// Each test gets its own sandbox and a fresh area without a studio, so a test that sets no
// studio_id works on state.json.
class StateFile : public test::SandboxTest {
 protected:
  test::RecordingLog log;
  fs::path folder() const { return sandbox.path(".orvelle-downloader"); }
  std::shared_ptr<AppState> app = make_app_state();
};

// Zero is a studio like any other and gets its own file; only an absent id leads to state.json.
TEST_F(StateFile, PathDependsOnTheStudio) {
  EXPECT_EQ(state_file_path(paths, std::nullopt), folder() / "state.json");
  EXPECT_EQ(state_file_path(paths, 42), folder() / "state-42.json");
  EXPECT_EQ(state_file_path(paths, 0), folder() / "state-0.json");
  EXPECT_FALSE(fs::exists(folder()));  // building a path creates nothing
}

// Nearly every counter has a value of its own, so two fields swapped on the way to the file would
// show up in the comparison.
TEST_F(StateFile, SaveCreatesTheFolderAndWritesTheGoldenForm) {
  app->download_area.with([](DownloadManagerState& area) {
    area.studio_id = 42;
    area.download_path = "~/Downloads/Orvelle";
    area.queue = {make_item("a", item_status::kQueued)};
    area.active = {"b"};
    area.failed = {make_item("c", item_status::kFailed)};
    // One insert feeds three lists of the file: the path, the id that completed it and its
    // validator. They are kept in step by position.
    area.completed_paths.insert("/downloads/d.mp4", "v-4", "\"d-1\"");
    area.bytes_downloaded = 1;
    area.completed_bytes = 2;
    area.total_bytes = 3;
    area.max_concurrent = 4;
    area.paused = true;
    area.job.files = 5;
    area.job.bytes = 6;
    area.job.on_disk_files = 1;
    area.job.on_disk_bytes = 7;
    area.job.done_bytes = 8;
    area.job.dropped_files = 1;
    area.job.dropped_bytes = 9;
  });
  save_state(*app, paths, log);

  const std::string text = test::read_text(state_file_path(paths, 42));
  ASSERT_FALSE(text.empty());
  // Everything but the time of writing is fixed.
  const std::string marker = "\"timestamp\": ";
  const std::size_t at = text.find(marker);
  ASSERT_NE(at, std::string::npos);
  // stoull stops at the first character that is not a digit, so the rest of the file after the
  // number does no harm. The value read goes into the expected state below, which lets the whole
  // text be compared.
  const std::uint64_t written_at = std::stoull(text.substr(at + marker.size()));
  // The bound also fixes the unit: a time in seconds would be about a thousand times smaller and
  // fail.
  EXPECT_GT(written_at, 1700000000000ull);

  DownloadState expected;
  expected.queue = {make_item("a", item_status::kQueued)};
  expected.active = {"b"};
  expected.failed = {make_item("c", item_status::kFailed)};
  expected.completed_paths = {"/downloads/d.mp4"};
  expected.completed_by = {"v-4"};
  expected.completed_validators = {"\"d-1\""};
  expected.bytes_downloaded = 1;
  expected.completed_bytes = 2;
  expected.total_bytes = 3;
  expected.timestamp = written_at;
  expected.studio_id = 42;
  expected.download_path = "~/Downloads/Orvelle";
  expected.paused = true;
  expected.job_files = 5;
  expected.job_bytes = 6;
  expected.job_on_disk_files = 1;
  expected.job_on_disk_bytes = 7;
  expected.job_done_bytes = 8;
  expected.job_dropped_files = 1;
  expected.job_dropped_bytes = 9;
  EXPECT_EQ(text, to_pretty_text(to_json(expected)));
  // The text ends with the closing brace, without a final newline. The comparison above would not
  // notice one if to_pretty_text added it to both sides.
  EXPECT_EQ(text.back(), '}');
  EXPECT_FALSE(fs::exists(state_file_path(paths, std::nullopt)));
}

TEST_F(StateFile, SaveWithoutStudioWritesTheStudiolessFileAndNothingElse) {
  save_state(*app, paths, log);
  auto read = read_state(state_file_path(paths, std::nullopt));
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_FALSE(read->studio_id.has_value());
  EXPECT_TRUE(read->completed.empty());
  // Only the file itself: no temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
}

// A regular file holds the folder's name, so the folder cannot be made. save_state must return
// without throwing and leave that file as it is.
TEST_F(StateFile, SaveFailsSilentlyWhenTheFolderCannotBeCreated) {
  sandbox.write_file(".orvelle-downloader", "a file where the folder should be");
  save_state(*app, paths, log);
  EXPECT_EQ(sandbox.read_file(".orvelle-downloader"), "a file where the folder should be");
}

// The area has no studio yet, so state.json is read, and the studio 42 named inside the file is
// then taken over by the area.
TEST_F(StateFile, LoadingInstallsTheFileAndResetsQueuedStatuses) {
  sandbox.write_file(".orvelle-downloader/state.json",
                     test::read_text(test::golden("state_full.json")));
  // These values are set beforehand to show which ones loading replaces: the first two must
  // survive, while the pause gives way to the file's.
  app->download_area.with([](DownloadManagerState& area) {
    area.max_concurrent = 3;
    area.bandwidth_limit = 8;
    area.paused = true;
  });
  load_state(*app, paths, log);
  app->download_area.with([](DownloadManagerState& area) {
    EXPECT_EQ(area.studio_id, 42u);
    EXPECT_EQ(area.download_path, "~/Downloads/Orvelle");
    ASSERT_EQ(area.queue.size(), 2u);
    EXPECT_EQ(area.queue[0].status, "queued");
    ASSERT_EQ(area.failed.size(), 1u);
    EXPECT_EQ(area.failed[0].status, "failed");
    EXPECT_TRUE(area.active.empty());  // items in transfer are not restored
    EXPECT_EQ(area.completed_paths.size(), 1u);
    // The note is the matching entry of the file's completed_by list, so path and id are joined
    // again on loading.
    EXPECT_EQ(
        area.completed_paths.note_of("/home/ana/Downloads/Orvelle/Spring Tour/00 - Intro.mp4"),
        "v-11");
    EXPECT_EQ(area.bytes_downloaded, 123456789u);
    EXPECT_EQ(area.completed_bytes, 98765u);
    EXPECT_EQ(area.total_bytes, 4294967296u);
    // Settings are not part of the file; the pause is, and this file's queue
    // was running.
    EXPECT_EQ(area.max_concurrent, 3u);
    EXPECT_EQ(area.bandwidth_limit, 8u);
    EXPECT_FALSE(area.paused);
  });
}

// The studio is passed in while the area has none, so state-7.json is chosen by the argument.
// Items in both the queue and the failed list are upgraded, but only queued ones have their status
// reset.
TEST_F(StateFile, OlderFilesLoadAndTheirItemsAreUpgraded) {
  sandbox.write_file(".orvelle-downloader/state-7.json",
                     test::read_text(test::golden("state_older_version.json")));
  load_state_for_studio(*app, paths, log, 7);
  app->download_area.with([](DownloadManagerState& area) {
    EXPECT_EQ(area.studio_id, 7u);
    EXPECT_FALSE(area.download_path.has_value());
    ASSERT_EQ(area.queue.size(), 2u);
    // A "/" in "catalog_id" marks an older storage key.
    EXPECT_EQ(area.queue[0].key, "media/a/b.mp3");
    EXPECT_FALSE(area.queue[0].url.has_value());
    EXPECT_EQ(area.queue[0].status, "queued");  // was "downloading"
    EXPECT_FALSE(area.queue[1].key.has_value());
    EXPECT_EQ(area.queue[1].url, "https://old.orvelle.test/v12.mp4");
    EXPECT_EQ(area.queue[1].status, "queued");  // was "paused"
    EXPECT_EQ(area.queue[1].retries, 2u);
    ASSERT_EQ(area.failed.size(), 1u);
    EXPECT_EQ(area.failed[0].key, "docs/x.pdf");
    EXPECT_EQ(area.failed[0].status, "failed");
  });
}

// An item moves only if it has no key and its catalog_id contains a slash, at any position. The
// catalog_id then becomes the key and the url is dropped; in every other case key and url stay as
// they are. The catalog_id itself is kept either way.
TEST(MigratePreKeyItem, MovesOnlySlashedCatalogIdsOfKeylessItems) {
  struct Case {
    std::optional<std::string> catalog_id, key, url;
    std::optional<std::string> want_key, want_url;
  };
  const std::string url = "https://cdn.orvelle.test/x";
  const Case cases[] = {
      {"media/a/b.mp3", std::nullopt, url, "media/a/b.mp3", std::nullopt},
      {"/leading", std::nullopt, std::nullopt, "/leading", std::nullopt},
      {"video-12", std::nullopt, url, std::nullopt, url},
      {std::nullopt, std::nullopt, url, std::nullopt, url},
      {"media/a/b.mp3", "k", url, "k", url},
  };
  for (const Case& c : cases) {
    DownloadItem item = make_item("x", item_status::kQueued);
    item.catalog_id = c.catalog_id;
    item.key = c.key;
    item.url = c.url;
    DownloadItem migrated = migrate_pre_key_item(item);
    EXPECT_EQ(migrated.key, c.want_key) << c.catalog_id.value_or("(none)");
    EXPECT_EQ(migrated.url, c.want_url) << c.catalog_id.value_or("(none)");
    EXPECT_EQ(migrated.catalog_id, c.catalog_id);
  }
}

// An empty file text resets the counters, the download path and the completed paths, since their
// defaults are installed. The queue and the failed list are the exception: they are replaced only
// when the file has items for them.
TEST_F(StateFile, EmptyListsInTheFileNeverReplaceTheArea) {
  sandbox.write_file(".orvelle-downloader/state.json", "{}");
  app->download_area.with([](DownloadManagerState& area) {
    area.studio_id = std::nullopt;
    area.download_path = "/somewhere";
    // Paused is a status that loading would reset to queued, so its survival shows that the item
    // was not touched.
    area.queue = {make_item("q", item_status::kPaused)};
    area.failed = {make_item("f", item_status::kFailed)};
    area.completed_paths = {"/x"};
    area.total_bytes = 9;
  });
  load_state(*app, paths, log);
  app->download_area.with([](DownloadManagerState& area) {
    EXPECT_FALSE(area.download_path.has_value());
    EXPECT_TRUE(area.completed_paths.empty());
    EXPECT_EQ(area.total_bytes, 0u);
    ASSERT_EQ(area.queue.size(), 1u);
    EXPECT_EQ(area.queue[0].status, "paused");  // untouched: not read from the file
    EXPECT_EQ(area.failed.size(), 1u);
  });
}

// The texts fail at different depths: nothing at all, cut JSON, a bad item, a bad number and a
// wrong top-level type. None of them may change the area in part.
TEST_F(StateFile, UnreadableFilesLeaveTheAreaAsItWas) {
  const char* files[] = {"", "{", R"({"queue": [{"id": 1}]})", R"({"studio_id": -4})", "[]"};
  for (const char* content : files) {
    sandbox.write_file(".orvelle-downloader/state-5.json", content);
    // Set again in every round, so that each text is tried against the same area.
    app->download_area.with([](DownloadManagerState& area) {
      area.studio_id = 5;
      area.total_bytes = 77;
    });
    load_state(*app, paths, log);
    EXPECT_EQ(app->download_area.with([](DownloadManagerState& area) { return area.total_bytes; }),
              77u)
        << content;
  }
  // With the file gone, loading changes nothing and does not create one either.
  fs::remove(state_file_path(paths, 5));
  load_state(*app, paths, log);  // no file at all
  EXPECT_EQ(app->download_area.with([](DownloadManagerState& area) { return area.total_bytes; }),
            77u);
  EXPECT_FALSE(fs::exists(state_file_path(paths, 5)));
}

// Only existence counts, so the folder among the completed paths is kept like the file.
TEST_F(StateFile, VerifyingCompletedPathsSavesOnlyWhenOneIsGone) {
  sandbox.write_file("downloads/kept.mp4", "x");
  fs::create_directories(sandbox.path("downloads/folder"));
  const std::string kept = sandbox.path("downloads/kept.mp4").string();
  const std::string folder_path = sandbox.path("downloads/folder").string();
  app->download_area.with([&](DownloadManagerState& area) {
    area.studio_id = 3;
    area.completed_paths = {kept, folder_path};
  });
  verify_completed_paths(*app, paths, log);
  // No state file exists before the check, so its absence afterwards proves that nothing was
  // saved.
  EXPECT_FALSE(fs::exists(state_file_path(paths, 3)));

  const std::string gone = sandbox.path("downloads/gone.mp4").string();
  app->download_area.with([&](DownloadManagerState& area) { area.completed_paths.insert(gone); });
  verify_completed_paths(*app, paths, log);
  auto saved = read_state(state_file_path(paths, 3));
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_THAT(saved->completed_paths, UnorderedElementsAre(kept, folder_path));
}

// A crash or a closed window while a file transfers: the next start must
// queue that file first, also in a reader that ignores "active".
TEST_F(StateFile, TheItemInTransferLeadsTheSavedQueueAndIsRestored) {
  // The status is retrying, not queued, so the equality below shows that the saved copy is the
  // item exactly as it was in transfer.
  const DownloadItem moving = make_item("m", item_status::kRetrying);
  app->download_area.with([&](DownloadManagerState& area) {
    area.studio_id = 9;
    area.queue = {make_item("q", item_status::kQueued)};
    // enter_active records the id and a copy of the item. An id by itself could not be queued
    // again, as the next start would not know what to fetch.
    enter_active(area, moving);
  });
  save_state(*app, paths, log);
  auto saved = read_state(state_file_path(paths, 9));
  ASSERT_TRUE(saved.ok()) << saved.error();
  ASSERT_EQ(saved->queue.size(), 2u);
  // The moving item stands in the queue and its id in "active" as well; the queue entry is the one
  // that restores it.
  EXPECT_EQ(saved->queue[0], moving);
  EXPECT_EQ(saved->active, std::vector<std::string>{"m"});

  // Once the transfer ends, the copy goes with its id.
  app->download_area.with([&](DownloadManagerState& area) { leave_active(area, moving); });
  save_state(*app, paths, log);
  EXPECT_EQ(read_state(state_file_path(paths, 9))->queue.size(), 1u);

  // Restored: first in the queue, nothing in transfer.
  app->download_area.with([&](DownloadManagerState& area) { enter_active(area, moving); });
  save_state(*app, paths, log);
  auto restored = make_app_state();
  // load_state picks the file by the area's studio, so a fresh area must be given it first or
  // state.json would be looked for.
  restored->download_area.with([](DownloadManagerState& area) { area.studio_id = 9; });
  load_state(*restored, paths, log);
  restored->download_area.with([](const DownloadManagerState& area) {
    // Two items and not three: the moving one comes back once, although the file names it in both
    // lists.
    ASSERT_EQ(area.queue.size(), 2u);
    EXPECT_EQ(area.queue[0].id, "m");
    EXPECT_TRUE(area.active.empty() && area.in_transfer.empty());
  });
}

// Clearing drops progress, pause and cancellation, but keeps the studio, the download path and the
// limits. The generation goes up by one, so work begun before the clearing can be told from work
// begun after it.
TEST_F(StateFile, ClearingEmptiesProgressAndMovesToANewGeneration) {
  app->download_area.with([](DownloadManagerState& area) {
    area.studio_id = 8;
    area.download_path = "/d";
    area.queue = {make_item("q", item_status::kQueued)};
    area.active = {"a"};
    area.failed = {make_item("f", item_status::kFailed)};
    area.completed_paths = {"/d/x"};
    area.bytes_downloaded = area.completed_bytes = area.total_bytes = 5;
    area.max_concurrent = 2;
    area.bandwidth_limit = 10;
    area.paused = area.cancelled = true;
  });
  save_state(*app, paths, log);
  // Kept to compare the full text afterwards: a save made by the clearing would write an empty
  // queue and show up here.
  const std::string before = test::read_text(state_file_path(paths, 8));
  clear_in_memory_state(*app);
  app->download_area.with([](DownloadManagerState& area) {
    EXPECT_TRUE(area.queue.empty() && area.active.empty() && area.failed.empty());
    EXPECT_TRUE(area.completed_paths.empty());
    EXPECT_EQ(area.bytes_downloaded + area.completed_bytes + area.total_bytes, 0u);
    EXPECT_FALSE(area.paused || area.cancelled);
    EXPECT_EQ(area.studio_id, 8u);
    EXPECT_EQ(area.download_path, "/d");
    EXPECT_EQ(area.max_concurrent, 2u);
    EXPECT_EQ(area.bandwidth_limit, 10u);
    EXPECT_EQ(area.generation, 1u);
  });
  EXPECT_EQ(test::read_text(state_file_path(paths, 8)), before);  // the file is not touched
}

// Four threads with ten saves each add up to 40. Whichever thread makes the last increment also
// saves after it, so one snapshot holds 40, and no older snapshot may be written over it. A saver
// that took 39 and wrote late would fail the test.
TEST_F(StateFile, ConcurrentSavesLeaveTheNewestSnapshot) {
  constexpr int kThreads = 4;
  constexpr int kSavesEach = 10;
  std::vector<std::thread> savers;
  for (int t = 0; t < kThreads; ++t) {
    savers.emplace_back([this] {
      for (int i = 0; i < kSavesEach; ++i) {
        app->download_area.with([](DownloadManagerState& area) { ++area.bytes_downloaded; });
        save_state(*app, paths, log);
      }
    });
  }
  for (auto& saver : savers) saver.join();
  auto saved = read_state(state_file_path(paths, std::nullopt));
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved->bytes_downloaded, static_cast<std::uint64_t>(kThreads * kSavesEach));
}

// Saves run in a child process that is killed without warning, over and over. After each kill the
// state file must still be complete, with all its 1000 items.
TEST_F(StateFile, KillDuringSaveNeverLeavesACutFile) {
  constexpr int kItems = 1000;  // a file of about 350 kB
  app->download_area.with([](DownloadManagerState& area) {
    for (int i = 0; i < kItems; ++i) area.queue.push_back(make_item(std::to_string(i), "queued"));
  });
  const fs::path file = state_file_path(paths, std::nullopt);
  for (int round = 0; round < 8; ++round) {
    // The child works on its own copy of the memory, so the two processes meet only in the state
    // file. Its loop has no exit, which keeps it from running on into the rest of the test.
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      for (std::uint64_t n = 1;; ++n) {
        app->download_area.with([n](DownloadManagerState& area) { area.total_bytes = n; });
        save_state(*app, paths, log);
      }
    }
    // Let the child get through a few saves (more each round), then kill it
    // wherever it happens to be.
    const std::uint64_t target = 1 + static_cast<std::uint64_t>(round);
    bool saved_enough = test::wait_for([&] {
      auto read = read_state(file);
      return read.ok() && read->total_bytes >= target;
    });
    // Only varies the moment of the kill; nothing below depends on it.
    std::this_thread::sleep_for(std::chrono::microseconds(round * 700));
    // SIGKILL cannot be caught, so the child gets no chance to finish its write or remove a
    // temporary file.
    kill(child, SIGKILL);
    int status = 0;
    // Waiting makes sure that the child is gone before the file is judged, and leaves no zombie
    // behind.
    waitpid(child, &status, 0);
    // Checked only after the kill and the wait: a failed assertion returns at once and would
    // otherwise leave the child saving forever.
    ASSERT_TRUE(saved_enough) << "round " << round;

    auto read = read_state(file);
    ASSERT_TRUE(read.ok()) << "round " << round << ": " << read.error();
    EXPECT_EQ(read->queue.size(), static_cast<std::size_t>(kItems));
    for (const auto& entry : fs::directory_iterator(folder())) {
      const std::string name = entry.path().filename().string();
      // Other entries are tolerated only if their names start with a dot and end in .tmp, so a
      // leftover cannot be mistaken for some studio's state file.
      if (name == "state.json") continue;
      EXPECT_EQ(name.front(), '.') << name;  // a leftover temporary file, never a state name
      EXPECT_THAT(name, ::testing::EndsWith(".tmp"));
    }
  }
  // A fresh area loads the survivor.
  auto fresh = make_app_state();
  load_state(*fresh, paths, log);
  EXPECT_EQ(fresh->download_area.with([](DownloadManagerState& area) { return area.queue.size(); }),
            static_cast<std::size_t>(kItems));
}

// The byte E9 alone is not valid UTF-8. The files must be opened by the path's raw bytes, because
// its text form has a replacement character there and would name a different folder.
TEST(StateFileHome, AHomeFolderThatIsNotUtf8StillKeepsItsState) {
  test::Sandbox outer;
  const fs::path home = outer.home() / "caf\xe9";
  fs::create_directories(home);
  const CorePaths paths = core_paths_under(home);
  test::RecordingLog log;
  auto app = make_app_state();
  app->download_area.with([](DownloadManagerState& area) { area.total_bytes = 12; });
  save_state(*app, paths, log);
  EXPECT_TRUE(fs::exists(home / ".orvelle-downloader" / "state.json"));
  // The text form holds U+FFFD in place of the bad byte, right after the outer home and one
  // separator, which is where the + 1 comes from.
  EXPECT_EQ(path_to_text(state_file_path(paths, std::nullopt)).find("caf\xEF\xBF\xBD"),
            outer.home().string().size() + 1);

  // A second area reads the 12 back, so loading finds the same folder as saving did.
  auto reloaded = make_app_state();
  load_state(*reloaded, paths, log);
  EXPECT_EQ(
      reloaded->download_area.with([](DownloadManagerState& area) { return area.total_bytes; }),
      12u);
}

}  // namespace
}  // namespace orv
