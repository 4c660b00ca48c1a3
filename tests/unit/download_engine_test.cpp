/*
 * Checks three things a download relies on: pacing under a speed limit, the text of progress
 * events, and making the destination folder. The pacing and payload tests are plain calculations
 * on made-up clock values, so nothing sleeps. pace_block keeps no state: the caller carries
 * paced_until_ms from one call to the next, and transfers share a limit by sharing that value. The
 * folder tests work on real files in a sandbox, and the last one sets several threads on the same
 * path.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "download/download_location.h"
#include "download/folder_paths.h"
#include "download/folder_rescue.h"
#include "download/progress.h"
#include "download/throttle.h"
#include "download/transfer_file.h"
#include "support/sandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// A limit of 1 means 1,048,576 bits, or 131,072 bytes, a second. A block starts at the later of
// now and paced_until and pushes the clock on by its bytes divided by the rate; the wait is the
// distance from now, cut to whole milliseconds.
TEST(Throttle, EachBlockIsPaidOnTheSharedClock) {
  EXPECT_EQ(throttle_rate(1), 131072.0);
  struct Case {
    const char* what;
    double paced_until;
    std::uint64_t now, bytes, limit;
    double until;
    std::uint64_t wait;
  };
  // In the row after bytes not yet paid, 65,536 bytes cost 500 ms on top of 1500, giving 2000 and
  // a wait of 1000 from now. In the unused time row the clock stands at 100 but now is 5000, so
  // counting starts at 5000: 13,108 bytes cost 100.006 ms.
  const Case cases[] = {
      {"unlimited: no pause, the clock starts afresh", 9000, 1000, 10'000'000, 0, 1000, 0},
      {"a second's worth on an idle clock", 0, 1000, 131'072, 1, 2000, 1000},
      {"after bytes not yet paid", 1500, 1000, 65'536, 1, 2000, 1000},
      {"unused time is not saved up", 100, 5000, 13'108, 1, 5100.006, 100},
      {"less than a millisecond ahead", 0, 1000, 100, 1, 1000.763, 0},
      {"far ahead: the whole wait", 0, 0, 10'000'000, 1, 76293.945, 76293},
      {"eight megabits", 0, 0, 1'048'576, 8, 1000, 1000},
  };
  for (const Case& c : cases) {
    const PaceStep step = pace_block(c.paced_until, c.now, c.bytes, c.limit);
    // The expected clock values are rounded to three decimals, hence the tolerance; the waits are
    // whole numbers and must match exactly.
    EXPECT_NEAR(step.paced_until_ms, c.until, 0.001) << c.what;
    EXPECT_EQ(step.wait_ms, c.wait) << c.what;
  }
}

// A limit of 8 is 1,048,576 bytes a second; a twentieth is 52,428 bytes, and four lanes get 13,107
// each. With a limit of 1 and eight lanes the share would be 819 bytes, so the floor of 1024
// applies. A limit of 0 means unlimited and gives the whole block.
TEST(Throttle, BlocksShareATwentiethOfASecondAmongTheLanes) {
  constexpr std::size_t kWhole = 256 * 1024;
  EXPECT_EQ(throttle_block_bytes(0, 4, kWhole), kWhole);
  EXPECT_EQ(throttle_block_bytes(8, 1, kWhole), 52'428u);
  EXPECT_EQ(throttle_block_bytes(8, 4, kWhole), 13'107u);
  EXPECT_EQ(throttle_block_bytes(8, 0, kWhole), 52'428u);    // no lanes counts as one
  EXPECT_EQ(throttle_block_bytes(1, 8, kWhole), 1024u);      // never tiny
  EXPECT_EQ(throttle_block_bytes(5000, 1, kWhole), kWhole);  // never more than unlimited
}

// Transfers whose server is always ready, simulated on a clock of whole
// milliseconds: each hands over a block as soon as its pause ends. Together
// they keep to the limit on average and in every one-second window, and each
// gets an equal share.
TEST(Throttle, TransfersTogetherKeepToTheLimitAndShareItFairly) {
  constexpr std::uint64_t kLimit = 8;
  constexpr std::uint64_t kSeconds = 20;
  const double rate = throttle_rate(kLimit);
  for (std::size_t lanes : {1u, 2u, 4u, 8u}) {
    const std::size_t block = throttle_block_bytes(kLimit, lanes, 256 * 1024);
    std::vector<std::uint64_t> wakes(lanes, 0);
    std::vector<std::uint64_t> share(lanes, 0);
    std::vector<std::uint64_t> per_ms(kSeconds * 1000, 0);
    double paced_until = 0;
    for (std::uint64_t now = 0; now < per_ms.size(); ++now) {
      for (std::size_t lane = 0; lane < lanes; ++lane) {
        if (wakes[lane] > now) continue;
        const PaceStep step = pace_block(paced_until, now, block, kLimit);
        // The one clock is shared by the lanes, so each block queues behind those before it. With
        // four lanes a block costs about 12.5 ms, and the first round ends in waits of 12, 24, 37
        // and 49 ms.
        paced_until = step.paced_until_ms;
        wakes[lane] = now + std::max<std::uint64_t>(step.wait_ms, 1);
        share[lane] += block;
        per_ms[now] += block;
      }
    }
    std::uint64_t total = 0;
    for (std::uint64_t bytes : per_ms) total += bytes;
    EXPECT_NEAR(static_cast<double>(total) / kSeconds, rate, rate * 0.02) << lanes << " lanes";
    std::uint64_t window = 0;
    std::uint64_t fastest = 0;
    for (std::size_t ms = 0; ms < per_ms.size(); ++ms) {
      window += per_ms[ms];
      // Drops the millisecond that has just left the window, so the sum covers the latest 1000
      // entries.
      if (ms >= 1000) window -= per_ms[ms - 1000];
      fastest = std::max(fastest, window);
    }
    // Blocks land whole: at the start every lane hands one over before any pause, together up to
    // about a twentieth of a second's bytes. A single window may therefore run slightly over the
    // average.
    EXPECT_LE(static_cast<double>(fastest), rate * 1.1) << lanes << " lanes";
    for (std::size_t lane = 0; lane < lanes; ++lane) {
      EXPECT_NEAR(static_cast<double>(share[lane]), static_cast<double>(total) / lanes,
                  static_cast<double>(total) / lanes * 0.05)
          << "lane " << lane << " of " << lanes;
    }
  }
}

// Compared as text, so key order, escaped quotes and the fraction in 50.0 all count. The
// percentage is written as given and not worked out from the totals: 1400 of 3000 would be about
// 46.7.
TEST(ProgressPayloads, KeysInAscendingOrder) {
  DownloadItem item;
  item.id = "1700000000000-video-1";
  item.filename = "a \"b\".mp4";
  item.downloaded = 400;
  item.size = 1000;
  EXPECT_EQ(
      progress_payload(item, OverallProgress{1400, 50.0, 3000}, 2048.5).text,
      R"({"download":{"downloaded":400,"filename":"a \"b\".mp4","id":"1700000000000-video-1",)"
      R"("size":1000},"overall":{"downloaded":1400,"percentage":50.0,"total":3000},)"
      R"("speed":2048.5})");
  EXPECT_EQ(complete_payload(item).text,
            R"({"filename":"a \"b\".mp4","id":"1700000000000-video-1"})");
  EXPECT_EQ(error_payload(item, "HTTP error: 404 Not Found").text,
            R"({"download":{"filename":"a \"b\".mp4","id":"1700000000000-video-1"},)"
            R"("error":"HTTP error: 404 Not Found"})");
}

// Elapsed time is in milliseconds and the result in bytes a second. No elapsed time gives 0
// instead of a division by zero.
TEST(ProgressPayloads, SpeedIsBytesOverElapsedTime) {
  EXPECT_EQ(transfer_speed(5000, 0), 0.0);
  EXPECT_EQ(transfer_speed(5000, 2000), 2500.0);
}

// Adds only a suite name; the tests use the sandbox and paths of the base.
class DownloadLocation : public test::SandboxTest {};

// Only a lone "~" or a leading "~/" stands for the home folder, and only those forms are refused
// when no home is known. In "~//data" the part after "~/" is itself an absolute path, so it
// replaces the home folder instead of being joined to it.
TEST_F(DownloadLocation, TildeForms) {
  const std::string home = sandbox.home().string();
  struct Case {
    const char* typed;
    std::string expanded;  // with the sandbox's home folder
    const char* homeless;  // with none known; nullptr: refused
  };
  const Case cases[] = {
      {"~/Downloads/Orvelle", home + "/Downloads/Orvelle", nullptr},
      {"~/", home + "/", nullptr},
      {"~//data", "/data", nullptr},
      {"~", home, nullptr},
      {"~user/x", "~user/x", "~user/x"},
      {"/srv/~/x", "/srv/~/x", "/srv/~/x"},
      {"rel/x", "rel/x", "rel/x"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    Result<std::string> expanded = expand_tilde(c.typed, paths.home);
    ASSERT_TRUE(expanded.ok()) << c.typed;
    EXPECT_EQ(*expanded, c.expanded) << c.typed;
    Result<std::string> homeless = expand_tilde(c.typed, std::nullopt);
    if (c.homeless) {
      ASSERT_TRUE(homeless.ok()) << c.typed;
      EXPECT_EQ(*homeless, c.homeless) << c.typed;
    } else {
      ASSERT_FALSE(homeless.ok()) << c.typed;
      EXPECT_NE(homeless.error().find(c.typed), std::string::npos) << homeless.error();
    }
  }
}

// Only what lies strictly inside the download folder, reached through its own
// folders, is moved aside; the way to the folder and the folder are the user's.
TEST_F(DownloadLocation, PreparingAFolderMovesAsideOnlyFilesInsideTheDownloadFolder) {
  struct Case {
    const char* name;
    std::function<void(const std::string& base)> arrange;  // under the case's own folder
    std::string root, folder;                              // relative to it; "" root: none known
    std::string error;  // "" when the folder is made; "file:<path>" for not_a_folder
    std::string moved;  // the entry moved aside, if any
    std::string moved_to = "";
  };
  // Returns an arrange step that writes the file later. The path is copied into it, because the
  // string passed in is gone by the time the step runs.
  const auto file = [&](const std::string& relative) {
    return [this, relative](const std::string& base) {
      sandbox.write_file(base + "/" + relative, "the user's");
    };
  };
  const Case cases[] = {
      {"a file inside", file("dl/s/sub"), "dl", "dl/s/sub/z", "", "dl/s/sub", "dl/s/sub.__moved"},
      {"its moved name taken",
       [&](const std::string& base) {
         // With the first moved name occupied, the next one ends in "-2", so a file moved aside
         // earlier is not overwritten.
         file("dl/s")(base);
         file("dl/s.__moved")(base);
       },
       "dl", "dl/s/z", "", "dl/s", "dl/s.__moved-2"},
      {"a link to a file inside: the link moves",
       [&](const std::string& base) {
         // The link is renamed within its own folder and still leads to the target, so reading the
         // moved name gives the same text.
         file("target")(base);
         fs::create_directories(sandbox.path(base + "/dl"));
         fs::create_symlink(sandbox.path(base + "/target"), sandbox.path(base + "/dl/s"));
       },
       "dl", "dl/s/z", "", "dl/s", "dl/s.__moved"},
      {"the download folder is a file", file("dl"), "dl", "dl/s/z", "file:dl", ""},
      {"a file above it", file("up"), "up/dl", "up/dl/s", "file:up", ""},
      {"no download folder known", file("dl/s"), "", "dl/s/z", "file:dl/s", ""},
      {"a folder outside the download folder", file("dl/s"), "other", "dl/s/z", "file:dl/s", ""},
      {"beyond a link to a folder elsewhere",
       [&](const std::string& base) {
         // The file in the way is reached through a link that leads out of the download folder, so
         // it stays put and the system's own error text comes back.
         file("elsewhere/sub")(base);
         fs::create_directories(sandbox.path(base + "/dl"));
         fs::create_symlink(sandbox.path(base + "/elsewhere"), sandbox.path(base + "/dl/s"));
       },
       "dl", "dl/s/sub/z", "Not a directory", ""},
      {"a folder already there",
       [&](const std::string& base) { fs::create_directories(sandbox.path(base + "/dl/s/z")); },
       "dl", "dl/s/z", "", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a numbered folder of its own, so nothing left by one can affect the next.
    const std::string base = std::to_string(++n);
    const auto at = [&](const std::string& relative) {
      return sandbox.path(base + "/" + relative).string();
    };
    c.arrange(base);
    // An unknown root must be passed as an empty string; at("") would give the case's own folder,
    // a real path.
    PreparedFolder prepared = prepare_folder(c.root.empty() ? "" : at(c.root), at(c.folder));
    if (c.error.empty()) {
      ASSERT_TRUE(prepared.made.ok()) << prepared.made.error();
      EXPECT_TRUE(fs::is_directory(at(c.folder)));
    } else {
      ASSERT_FALSE(prepared.made.ok());
      // "file:dl" becomes the message for the absolute path of dl, which is known only once the
      // case has its folder.
      const std::string error =
          c.error.starts_with("file:") ? not_a_folder(at(c.error.substr(5))) : c.error;
      EXPECT_EQ(prepared.made.error(), error);
    }
    if (c.moved.empty()) {
      EXPECT_FALSE(prepared.moved);
      // Every file of the case is where it was.
      for (const auto& entry : fs::recursive_directory_iterator(sandbox.path(base))) {
        EXPECT_EQ(entry.path().string().find(".__moved"), std::string::npos) << entry.path();
      }
    } else {
      EXPECT_EQ(prepared.moved, (MovedAside{at(c.moved), at(c.moved_to)}));
      EXPECT_EQ(test::read_text(at(c.moved_to)), "the user's");
    }
  }
}

// Transfers at once whose folders lie under one file in their way: the file
// is moved aside once, and no transfer's folder is carried off after it is
// made and written in.
TEST_F(DownloadLocation, TransfersMakingRoomAtOnceMoveOnlyTheFile) {
  constexpr int kTransfers = 8;
  // The outcome depends on thread timing, so the race is repeated, each time in a fresh folder.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const std::string base = "r" + std::to_string(round);
    sandbox.write_file(base + "/dl/photos", "the user's");
    const std::string root = sandbox.path(base + "/dl").string();
    std::vector<std::thread> transfers;
    for (int t = 0; t < kTransfers; ++t) {
      // The number is captured by value, since the loop changes t while the threads are running.
      transfers.emplace_back([&, t] {
        const std::string folder = root + "/photos/" + std::to_string(t);
        if (prepare_folder(root, folder).made.ok()) {
          std::ofstream(folder + "/f.part") << "bytes";
        }
      });
    }
    for (std::thread& transfer : transfers) transfer.join();
    for (int t = 0; t < kTransfers; ++t) {
      // A transfer that could not make its folder wrote nothing, so a failure in a thread shows
      // here as a missing file, as does a folder moved after the write.
      EXPECT_TRUE(fs::is_regular_file(root + "/photos/" + std::to_string(t) + "/f.part")) << t;
    }
    EXPECT_EQ(test::read_text(root + "/photos.__moved"), "the user's");
    // A second moved name would mean that photos was moved aside again after it had become a
    // folder.
    EXPECT_FALSE(fs::exists(root + "/photos.__moved-2"));
  }
}

}  // namespace
}  // namespace orv
