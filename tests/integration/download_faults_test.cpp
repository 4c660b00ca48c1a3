// Faults of the network and the disk, driven through the stand-in: each ends
// with the file byte-identical, or with the item failed and reported once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "download/download_area.h"
#include "download/part_marks.h"
#include "download/state_file.h"
#include "integration/download_fixture.h"
#include "support/ramfs.h"

namespace orv {
namespace {

using nlohmann::json;
using standin::Fault;
using test::fault;
namespace fs = std::filesystem;
namespace sample = standin::sample;

class DownloadFaultTest : public test::DownloadTest {
 protected:
  void SetUp() override { media = largest(sample::kPostingStudioId); }

  // The given header of every GET of the item's file ("" when absent).
  std::vector<std::string> asked(const std::string& header) {
    std::vector<std::string> out;
    const std::string path = path_of(media);
    for (const auto& request : server.requests()) {
      if (request.path == path) out.push_back(request.header(header).value_or(""));
    }
    return out;
  }
  // Ranged GETs of the item's file, by their first byte.
  std::vector<std::string> ranges_asked() { return asked("Range"); }

  MediaItem media;
};

// Faults the transfer recovers from: the file ends byte-identical, and a
// part file is continued only with the rest of the same file.
TEST_F(DownloadFaultTest, RecoversToTheExactFile) {
  struct Case {
    const char* name;
    std::vector<Fault> faults;
    std::string part_file;  // left by an earlier attempt of this core ("" = none)
    // The part file's mark: the validator the file was first served with
    // ("etag"), none ("") or no mark at all ("stranger": not this core's).
    std::string mark;
    std::vector<std::string> ranges;  // the Range header of each GET ("*": any offset)
    // The If-Range header of each GET: "etag" or "date" for the validator
    // the file was first served with ("" = none).
    std::vector<std::string> if_ranges;
    std::uint64_t sent = 0;  // file bytes the stand-in sends in all (0: not checked)
  };
  const std::string stale(400, 'x');
  const std::string start = served_bytes(media).substr(0, 400);
  const auto drop = fault(Fault::Kind::drop_after, 1, 300000);
  const Case cases[] = {
      {"dropped mid-body", {drop}, "", "", {"", "bytes=*"}, {"", "etag"}},
      {"stall beyond the read time-out",
       {fault(Fault::Kind::stall, 1, 0, std::chrono::milliseconds(4000))},
       "",
       "",
       {"", ""},
       {"", ""}},
      {"500 twice", {fault(Fault::Kind::status, 2)}, "", "", {"", "", ""}, {"", "", ""}},
      {"short body",
       {fault(Fault::Kind::short_body, 1, 100000)},
       "",
       "",
       {"", "bytes=*"},
       {"", "etag"}},
      {"range ignored",
       {fault(Fault::Kind::ignore_range, 1)},
       stale,
       "etag",
       {"bytes=400-"},
       {"etag"}},
      {"416 to a range",
       {fault(Fault::Kind::range_416, 1)},
       stale,
       "etag",
       {"bytes=400-", ""},
       {"etag", ""}},
      {"no length", {fault(Fault::Kind::no_length, 1)}, "", "", {""}, {""}},
      {"part file continued", {}, start, "etag", {"bytes=400-"}, {"etag"}, media.size - 400},
      {"part file without a validator starts over", {}, start, "", {""}, {""}, media.size},
      {"a file this core did not start is moved aside",
       {},
       stale,
       "stranger",
       {""},
       {""},
       media.size},
      {"206 from another byte",
       {fault(Fault::Kind::misplaced_range, 1, 100)},
       start,
       "etag",
       {"bytes=400-", ""},
       {"etag", ""}},
      {"weak ETag: the date",
       {drop, fault(Fault::Kind::weak_etag, 0)},
       "",
       "",
       {"", "bytes=*"},
       {"", "date"}},
      {"file replaced after the part file",
       {drop, fault(Fault::Kind::revise, 1)},
       "",
       "",
       {"", "bytes=*"},
       {"", "etag"}},
      {"file replaced, If-Range not honoured",
       {drop, fault(Fault::Kind::revise, 1), fault(Fault::Kind::ignore_if_range, 0)},
       "",
       "",
       {"", "bytes=*", ""},
       {"", "etag", ""}},
  };
  const standin::Server::Validators first = validators_of(media);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.clear_faults();
    server.clear_requests();
    const std::size_t errors_before = events_named("download-error").size();
    const std::uint64_t sent_before = server.file_bytes_sent();
    DownloadItem item = item_for(media, root() + "/" + std::to_string(++n));
    const std::string part = final_path(item) + ".part";
    if (c.mark == "stranger") {
      fs::create_directories(item.path);
      std::ofstream(part) << c.part_file;
    } else if (!c.part_file.empty()) {
      leave_part_file(item, c.part_file,
                      c.mark.empty() ? std::nullopt : std::optional<std::string>(first.etag));
    }
    for (const Fault& f : c.faults) add_fault(media, f);
    run({item});
    ASSERT_TRUE(wait_settled());
    EXPECT_TRUE(area().failed.empty());
    EXPECT_EQ(test::read_text(final_path(item)), served_bytes(media));
    EXPECT_FALSE(fs::exists(part));
    EXPECT_FALSE(fs::exists(part_mark_path(part)));
    if (c.mark == "stranger") EXPECT_EQ(test::read_text(part + ".__moved"), c.part_file);
    EXPECT_EQ(events_named("download-error").size(), errors_before);
    if (c.sent != 0) {
      EXPECT_EQ(server.file_bytes_sent() - sent_before, c.sent);
    }
    // An offset that depends on how much of a cut body arrived reads "bytes=*".
    std::vector<std::string> ranges = ranges_asked();
    for (std::size_t i = 0; i < ranges.size() && i < c.ranges.size(); ++i) {
      const bool some_offset = ranges[i].rfind("bytes=", 0) == 0 && ranges[i] != "bytes=0-";
      if (c.ranges[i] == "bytes=*" && some_offset) ranges[i] = "bytes=*";
    }
    EXPECT_EQ(ranges, c.ranges);
    std::vector<std::string> if_ranges;
    for (const std::string& want : c.if_ranges) {
      const std::string validator = want == "etag" ? first.etag : first.last_modified;
      if_ranges.push_back(want.empty() ? "" : validator);
    }
    EXPECT_EQ(asked("If-Range"), if_ranges);
  }
}

// The validator of the answer that starts a part file is kept in its mark,
// and replaced when a 200 starts it again. One attempt, so the part file stays.
TEST_F(DownloadFaultTest, TheValidatorIsKeptWithThePartFile) {
  struct Case {
    const char* name;
    std::vector<Fault> faults;
    std::optional<std::string> kept_before;  // with a part file of the first 400 bytes
    std::string if_range;                    // of the one GET ("etag", "date" or verbatim)
    std::string kept_after;                  // "etag" or "date"
  };
  const auto drop = fault(Fault::Kind::drop_after, 1, 300000);
  const Case cases[] = {
      {"new part file", {drop}, std::nullopt, "", "etag"},
      {"weak ETag", {drop, fault(Fault::Kind::weak_etag, 0)}, std::nullopt, "", "date"},
      {"stale validator, restarted by a 200", {drop}, "\"stale\"", "\"stale\"", "etag"},
  };
  const standin::Server::Validators first = validators_of(media);
  const std::string start = served_bytes(media).substr(0, 400);
  auto resolve = [&](const std::string& name) {
    return name == "etag" ? first.etag : name == "date" ? first.last_modified : name;
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.clear_faults();
    server.clear_requests();
    clear_in_memory_state(core.state());
    DownloadItem item = item_for(media, root() + "/" + std::to_string(++n));
    item.max_retries = 1;
    const std::string part = final_path(item) + ".part";
    if (c.kept_before) leave_part_file(item, start, c.kept_before);
    for (const Fault& f : c.faults) add_fault(media, f);
    run({item});
    ASSERT_TRUE(wait_settled());
    ASSERT_EQ(area().failed.size(), 1u);
    EXPECT_EQ(asked("If-Range"), std::vector<std::string>{resolve(c.if_range)});
    EXPECT_GT(test::read_text(part).size(), 0u);
    EXPECT_EQ(kept_validator(item), resolve(c.kept_after));
  }
}

// Where the download folder keeps no extended attributes, a part file is
// still continued only from the same server file: a file replaced between two
// requests, its size kept, is fetched whole again, never spliced.
TEST_F(DownloadFaultTest, AChangedFileIsNeverSplicedWithoutExtendedAttributes) {
  test::Ramfs ramfs;
  if (!ramfs.mounted() && ::geteuid() != 0) GTEST_SKIP() << ramfs.error();
  ASSERT_TRUE(ramfs.mounted()) << ramfs.error();
  const std::string before = served_bytes(media);
  const standin::Server::Validators first = validators_of(media);
  add_fault(media, fault(Fault::Kind::drop_after, 1, 300000));
  add_fault(media, fault(Fault::Kind::revise, 1));
  DownloadItem item = item_for(media, ramfs.path().string());
  run({item});
  ASSERT_TRUE(wait_settled());
  EXPECT_TRUE(area().failed.empty());
  const std::string after = served_bytes(media);
  ASSERT_NE(after, before);
  const std::string written = test::read_text(final_path(item));
  EXPECT_TRUE(written == after) << "the file holds " << written.size()
                                << " bytes that are not the server's current file";
  EXPECT_EQ(asked("If-Range"), (std::vector<std::string>{"", first.etag}));
}

// Faults that outlast every attempt: three attempts, one "download-error",
// the item in the failed list with its last message.
TEST_F(DownloadFaultTest, FailsForGoodAfterThreeAttempts) {
  struct Case {
    const char* name;
    std::function<void(DownloadItem&)> arrange;
    std::string error;
  };
  const Case cases[] = {
      {"404 forever",
       [&](DownloadItem&) { add_fault(media, fault(Fault::Kind::status, 0, 0, {}, 404)); },
       "HTTP error: 404 Not Found"},
      {"fewer bytes than announced", [](DownloadItem& item) { item.size += 10; },
       "Incomplete: got " + std::to_string(media.size) + " of " + std::to_string(media.size + 10) +
           " bytes"},
      {"neither key nor URL", [](DownloadItem& item) { item.url.reset(); },
       "No URL or key available"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.clear_faults();
    clear_in_memory_state(core.state());
    const std::size_t errors_before = events_named("download-error").size();
    DownloadItem item = item_for(media, root() + "/" + std::to_string(++n));
    c.arrange(item);
    run({item});
    ASSERT_TRUE(wait_settled());
    DownloadManagerState done = area();
    ASSERT_EQ(done.failed.size(), 1u);
    EXPECT_EQ(done.failed[0].retries, 3u);
    EXPECT_EQ(done.failed[0].status, "failed");
    EXPECT_EQ(done.failed[0].error, c.error);
    EXPECT_TRUE(done.active.empty());
    EXPECT_TRUE(done.completed_paths.empty());
    EXPECT_FALSE(fs::exists(final_path(item)));
    auto errors = events_named("download-error");
    ASSERT_EQ(errors.size(), errors_before + 1);
    json error = json::parse(errors.back().payload);
    EXPECT_EQ(error, json({{"download", {{"filename", item.filename}, {"id", item.id}}},
                           {"error", c.error}}));
  }
  // The state file is written with the final failure.
  EXPECT_TRUE(fs::exists(state_file_path(paths, std::nullopt)));
}

// A body cut by a server that sends no validator: the part file cannot be
// continued, so the next attempt starts over, and counts from nothing, not
// on top of what the cut attempt received.
TEST_F(DownloadFaultTest, AFreshStartAfterACutCountsFromNothing) {
  DownloadItem item = item_for(media, root() + "/cut-without-validators");
  add_fault(media, fault(Fault::Kind::drop_after, 1, 300000));
  add_fault(media, fault(Fault::Kind::no_validators, 0));
  run({item});
  ASSERT_TRUE(wait_settled());
  const DownloadManagerState done = area();
  EXPECT_TRUE(done.failed.empty()) << (done.failed.empty() ? "" : *done.failed[0].error);
  EXPECT_TRUE(test::read_text(final_path(item)) == served_bytes(media));
}

// A file already under the final name is kept when it holds other bytes;
// the same bytes, or none at all, are simply replaced.
TEST_F(DownloadFaultTest, WhatStandsAtTheFinalNameIsKeptUnlessItHoldsNothingNew) {
  struct Case {
    const char* name;
    std::string standing;  // bytes at the final path before the download
    bool moved;
  };
  const Case cases[] = {
      {"other bytes", "the user's own", true},
      {"the same bytes", served_bytes(media), false},
      {"an empty file", "", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t moves_before = events_named("download-moved-aside").size();
    DownloadItem item = item_for(media, root() + "/standing-" + std::to_string(++n));
    fs::create_directories(item.path);
    std::ofstream(final_path(item)) << c.standing;
    // A new job would count such a file done; this item was queued regardless.
    run({item});
    ASSERT_TRUE(wait_settled());
    EXPECT_TRUE(area().failed.empty());
    EXPECT_TRUE(test::read_text(final_path(item)) == served_bytes(media));
    EXPECT_EQ(fs::exists(final_path(item) + ".__moved"), c.moved);
    if (c.moved) EXPECT_EQ(test::read_text(final_path(item) + ".__moved"), c.standing);
    EXPECT_EQ(events_named("download-moved-aside").size(), moves_before + (c.moved ? 1 : 0));
  }
}

// A folder an earlier catalog left where the file or its part file goes: an
// empty one gives way, one with files where the part file goes is moved
// aside with them (the part file's name is this app's own), and the file
// downloads.
TEST_F(DownloadFaultTest, AFolderInTheWayGivesWayOrMovesAside) {
  struct Case {
    std::string end;  // of the folder's path: the final path, or its part file's
    bool with_a_file;
  };
  const Case cases[] = {{"", false}, {".part", false}, {".part", true}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("a folder at the final path" + c.end + (c.with_a_file ? " with a file" : ""));
    DownloadItem item = item_for(media, root() + "/folder-in-the-way-" + std::to_string(++n));
    const std::string folder = final_path(item) + c.end;
    fs::create_directories(folder);
    if (c.with_a_file) std::ofstream(folder + "/inner.txt") << "an earlier file";
    run({item});
    ASSERT_TRUE(wait_settled());
    EXPECT_TRUE(area().failed.empty());
    EXPECT_TRUE(test::read_text(final_path(item)) == served_bytes(media));
    if (c.with_a_file) EXPECT_EQ(test::read_text(folder + ".__moved/inner.txt"), "an earlier file");
  }
}

TEST_F(DownloadFaultTest, APlainFileWhereAFolderMustBeIsMovedAside) {
  DownloadItem item = item_for(media, root());
  fs::create_directories(root());
  const std::string blocker = root() + "/" + fs::path(media.path).begin()->string();
  std::ofstream(blocker) << "in the way";
  run({item});
  ASSERT_TRUE(wait_settled());
  EXPECT_EQ(test::read_text(final_path(item)), served_bytes(media));
  EXPECT_EQ(test::read_text(blocker + ".__moved"), "in the way");
  // The activity log is told which file moved and where to.
  auto moved = events_named("download-moved-aside");
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].payload, json({{"download", {{"filename", item.filename}, {"id", item.id}}},
                                    {"from", blocker},
                                    {"to", blocker + ".__moved"}})
                                  .dump());
}

// The way to the download folder, and the folder itself, are the user's: a
// file there, even one that turned up after the job was started, fails the
// item and stays as it is.
TEST_F(DownloadFaultTest, AFileAtOrAboveTheDownloadFolderFailsTheItemAndStays) {
  struct Case {
    const char* name;
    std::string file;    // the user's file
    std::string folder;  // the download folder
  };
  const Case cases[] = {
      {"at the download folder", root() + "/1/dl", root() + "/1/dl"},
      {"above it", root() + "/2/report.pdf", root() + "/2/report.pdf/backup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear_in_memory_state(core.state());
    core.state().download_area.with(
        [&](DownloadManagerState& area) { area.download_path = c.folder; });
    fs::create_directories(fs::path(c.file).parent_path());
    std::ofstream(c.file) << "the user's";
    DownloadItem item = item_for(media, c.folder);
    run({item});
    ASSERT_TRUE(wait_settled());
    DownloadManagerState done = area();
    ASSERT_EQ(done.failed.size(), 1u);
    EXPECT_EQ(done.failed[0].error,
              "Failed to create directory: \"" + c.file + "\" is a file, not a folder");
    EXPECT_EQ(test::read_text(c.file), "the user's");
    EXPECT_FALSE(fs::exists(c.file + ".__moved"));
  }
  EXPECT_TRUE(events_named("download-moved-aside").empty());
}

// A URL answer pointing at the local disk is refused: a failure, no file read.
TEST_F(DownloadFaultTest, ALocalFileUrlIsRefused) {
  core.state().download_area.with(
      [](DownloadManagerState& area) { area.studio_id = sample::kFilesStudioId; });
  MediaItem stored = largest(sample::kFilesStudioId, /*by_key=*/true);
  sandbox.write_file("secret", "not for the download folder");
  Fault answer;
  answer.kind = Fault::Kind::body;
  answer.path_prefix = "/app/download/url";
  answer.times = 0;
  answer.status = 200;
  answer.body = json({{"url", "file://" + sandbox.path("secret").string()}}).dump();
  server.add_fault(answer);
  DownloadItem item = item_for(stored, root());
  run({item});
  ASSERT_TRUE(wait_settled());
  DownloadManagerState done = area();
  ASSERT_EQ(done.failed.size(), 1u);
  EXPECT_EQ(done.failed[0].error->rfind("Request failed: ", 0), 0u) << *done.failed[0].error;
  EXPECT_EQ(done.bytes_downloaded, 0u);
  EXPECT_FALSE(fs::exists(final_path(item)));
  EXPECT_FALSE(fs::exists(final_path(item) + ".part"));
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

class DownloadUrlTest : public test::DownloadTest {
 protected:
  void SetUp() override {
    core.state().download_area.with(
        [](DownloadManagerState& area) { area.studio_id = sample::kFilesStudioId; });
    stored = largest(sample::kFilesStudioId, /*by_key=*/true);
  }

  MediaItem stored;
};

TEST_F(DownloadUrlTest, AStorageKeyIsExchangedForAUrlFirst) {
  DownloadItem item = item_for(stored, root());
  item.url = "https://elsewhere.invalid/never";  // a key always wins
  server.clear_requests();
  run({item});
  ASSERT_TRUE(wait_settled());
  EXPECT_EQ(test::read_text(final_path(item)), served_bytes(stored));
  const auto requests = server.requests();
  ASSERT_FALSE(requests.empty());
  const auto& ask = requests.front();
  EXPECT_EQ(ask.method, "POST");
  EXPECT_EQ(ask.path, "/app/download/url");
  EXPECT_EQ(ask.query, "studioId=1002");
  EXPECT_EQ(ask.header("X-BRX-SESSION"), server.session_for(sample::kDemoEmail));
  EXPECT_EQ(ask.header("Content-Type"), "application/json");
  EXPECT_EQ(json::parse(ask.body), json({{"key", *stored.key}}));
}

TEST_F(DownloadUrlTest, UrlRequestFailuresCarryTheirTexts) {
  struct Case {
    int status;
    std::string body;
    std::string error;
    bool whole = false;  // the error is exactly this, not only its start
  };
  // A service's huge answer goes into the message as its first KiB, cut
  // before the two-byte character that straddles the bound.
  std::string huge = "x";
  for (int i = 0; i < 1 << 20; ++i) huge += "\xC3\xA9";
  const Case cases[] = {
      {404, R"({"error":"gone"})",
       R"(URL fetch failed: URL request failed (404 Not Found): {"error":"gone"})", true},
      {500, huge,
       "URL fetch failed: URL request failed (500 Internal Server Error): " + huge.substr(0, 1023) +
           "\xE2\x80\xA6",
       true},
      {200, R"({"url": 5})", "URL fetch failed: URL missing from response", true},
      {200, R"({"link": "https://x/y"})", "URL fetch failed: URL missing from response", true},
      {200, "not json", "URL fetch failed: Failed to parse URL response: "},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 40));
    server.clear_faults();
    clear_in_memory_state(core.state());
    Fault answer;
    answer.kind = Fault::Kind::body;
    answer.path_prefix = "/app/download/url";
    answer.times = 0;
    answer.status = c.status;
    answer.body = c.body;
    server.add_fault(answer);
    const std::size_t errors_before = events_named("download-error").size();
    run({item_for(stored, root() + "/" + std::to_string(++n))});
    ASSERT_TRUE(wait_settled());
    DownloadManagerState done = area();
    ASSERT_EQ(done.failed.size(), 1u);
    const std::string& error = *done.failed[0].error;
    if (c.whole) {
      EXPECT_EQ(error, c.error);
    } else {
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
    // The page is told the same text.
    auto errors = events_named("download-error");
    ASSERT_EQ(errors.size(), errors_before + 1);
    EXPECT_EQ(json::parse(errors.back().payload)["error"], error);
  }

  server.clear_faults();
  clear_in_memory_state(core.state());
  core.state().auth.with([](AuthState& auth) { auth.session_id.reset(); });
  server.clear_requests();
  run({item_for(stored, root() + "/signed-out")});
  ASSERT_TRUE(wait_settled());
  EXPECT_EQ(area().failed.at(0).error, "Not authenticated for URL fetch");
  EXPECT_TRUE(server.requests().empty());
}

// Two items with the same final path never write its ".part" file at once:
// the second waits for the first, then fetches the file again.
TEST_F(DownloadFaultTest, TheSameFinalPathIsNeverInTransferTwice) {
  core.state().download_area.with([](DownloadManagerState& area) { area.max_concurrent = 2; });
  Fault drip = fault(Fault::Kind::drip, 1, 8192, std::chrono::milliseconds(20));
  add_fault(media, drip);
  DownloadItem first = item_for(media, root());
  DownloadItem second = first;
  second.id = "2-" + media.id;
  run({first, second});
  ASSERT_TRUE(test::wait_for([&] {
    DownloadManagerState now = area();
    return now.active.size() == 2 && now.bytes_downloaded > 0;
  }));
  EXPECT_EQ(ranges_asked().size(), 1u);
  ASSERT_TRUE(wait_settled());
  EXPECT_EQ(ranges_asked().size(), 2u);
  EXPECT_EQ(test::read_text(final_path(first)), served_bytes(media));
  EXPECT_EQ(events_named("download-complete").size(), 2u);
  DownloadManagerState done = area();
  EXPECT_EQ(done.completed_paths.size(), 1u);
  EXPECT_EQ(done.completed_bytes, media.size);
}

}  // namespace
}  // namespace orv
