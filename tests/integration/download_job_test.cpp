// Whole download jobs through the start_download command against the stand-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>

#include "commands/commands.h"
#include "download/failure.h"
#include "download/part_marks.h"
#include "download/start_download.h"
#include "download/state_file.h"
#include "download/transfer_file.h"
#include "integration/download_fixture.h"
#include "json/json_reader.h"
#include "model/download_state.h"
#include "standin/model.h"

namespace orv {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
namespace sample = standin::sample;

class DownloadJobTest : public test::DownloadTest {
 protected:
  json start(std::uint64_t studio, const std::string& folder) {
    // Set here because served_bytes later exchanges storage keys under the area's studio_id, which
    // must be the studio whose files are compared.
    core.state().download_area.with([&](DownloadManagerState& area) { area.studio_id = studio; });
    auto answer = start_download(core.ctx, studio, folder, DownloadOptions{});
    EXPECT_TRUE(answer.ok()) << answer.error();
    // A refused job has already failed the test at this point; the null json only gives the caller
    // something to return.
    return answer ? json::parse(answer->text) : json();
  }

  // A stored file of the files studio.
  static standin::StoredFileEntry stored(const std::string& key, const std::string& path,
                                         standin::SizeForm size = standin::SizeForm::number) {
    standin::StoredFileEntry file;
    file.key = key;
    file.relative_path = path;
    file.size_form = size;
    return file;
  }
  // The files studio, serving just `files` from now on.
  standin::Studio serve_files(std::vector<standin::StoredFileEntry> files) {
    standin::Studio studio;
    studio.id = sample::kFilesStudioId;
    studio.name = "Northwind Archive";
    studio.url = sample::kFilesStudioUrl;
    studio.files = std::move(files);
    server.put_studio(studio);
    return studio;
  }

  // Every file of the list is on disk, byte for byte what the stand-in serves.
  void expect_all_files_served(std::uint64_t studio) {
    std::set<std::string> seen;
    for (const MediaItem& media : media_of(studio)) {
      const std::string file = root() + "/" + media.path + "/" + media.filename;
      if (!seen.insert(file).second) continue;  // the same file listed twice
      const std::string expected = served_bytes(media);
      // Keeps an empty expectation from matching an empty file. A failed ASSERT leaves only this
      // helper, and the calling test goes on.
      ASSERT_FALSE(expected.empty()) << file;
      EXPECT_EQ(test::read_text(file), expected) << file;
      EXPECT_FALSE(fs::exists(file + ".part")) << file;
    }
  }
};

// A folder where an entry's file belongs (left by an earlier catalog) is not
// that file: the entry is queued, and fails for all to see, never skipped.
TEST_F(DownloadJobTest, AFolderAtAFilesPathIsNotItsDownload) {
  const std::vector<MediaItem> media = media_of(sample::kFilesStudioId);
  ASSERT_FALSE(media.empty());
  const std::string file = root() + "/" + media[0].path + "/" + media[0].filename;
  fs::create_directories(file + "/left over");
  json answer = start(sample::kFilesStudioId, root());
  EXPECT_EQ(answer["skipped"], 0);
  ASSERT_TRUE(wait_settled());
  const DownloadManagerState done = area();
  ASSERT_EQ(done.failed.size(), 1u);
  EXPECT_EQ(done.failed[0].error, "Rename error: Is a directory");
  EXPECT_FALSE(done.completed_paths.contains(file));
}

// A catalog change gives an entry's name to another entry of the same size
// (or of no size the catalog tells): the file left there is the first
// entry's, so the second is downloaded, and the first one's copy is kept.
TEST_F(DownloadJobTest, AFileAnotherEntryLeftUnderANameIsNotThisEntrysDownload) {
  constexpr auto kNoSize = standin::SizeForm::omitted;
  const standin::Studio studio =
      serve_files({stored("nw/old-report", "Docs/report.docx", kNoSize)});
  start(studio.id, root());
  ASSERT_TRUE(wait_settled());
  const std::vector<MediaItem> first = media_of(studio.id);
  ASSERT_EQ(first.size(), 1u);
  const std::string report = root() + "/" + first[0].path + "/report.docx";
  const std::string old_report = test::read_text(report);
  ASSERT_FALSE(old_report.empty());

  serve_files({stored("nw/old-report", "Docs/report-2023.docx", kNoSize),
               stored("nw/new-report", "Docs/report.docx", kNoSize)});
  json again = start(studio.id, root());
  EXPECT_EQ(again["count"], 2);
  EXPECT_EQ(again["skipped"], 0);
  ASSERT_TRUE(wait_settled());
  const DownloadManagerState done = area();
  EXPECT_TRUE(done.failed.empty());
  for (const MediaItem& media : media_of(studio.id)) {
    EXPECT_TRUE(test::read_text(root() + "/" + media.path + "/" + media.filename) ==
                served_bytes(media))
        << media.filename;
  }
  EXPECT_TRUE(test::read_text(report + ".__moved") == old_report);
  EXPECT_EQ(done.completed_paths.size(), 2u);

  // Both are this catalog's now: a third job finds them done.
  EXPECT_EQ(start(studio.id, root())["skipped"], 2);
}

// An empty file where the catalog gives no size may be a partial left before
// its first byte: it is fetched, and a later job finds it done.
TEST_F(DownloadJobTest, AnEmptyFileOfUnknownSizeIsFetchedUntilItsDownloadSettlesIt) {
  const standin::Studio studio =
      serve_files({stored("nw/report", "Docs/report.docx", standin::SizeForm::omitted)});
  const MediaItem media = media_of(studio.id).at(0);
  const std::string path = root() + "/" + media.path + "/" + media.filename;
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path).flush();
  EXPECT_EQ(start(studio.id, root())["count"], 1);
  ASSERT_TRUE(wait_settled());
  EXPECT_TRUE(test::read_text(path) == served_bytes(media));
  EXPECT_EQ(start(studio.id, root())["skipped"], 1);
}

// An earlier job's item whose file would be a new entry's part file ("X.part"
// beside "X") gives way to the new job, as an item at the entry's own path
// does: the two never write one path.
TEST_F(DownloadJobTest, AnEarlierItemAtAnEntrysPartFileGivesWay) {
  const std::vector<MediaItem> media = media_of(sample::kFilesStudioId);
  ASSERT_FALSE(media.empty());
  const std::string wanted = final_path(item_for(media[0], root()));
  DownloadItem earlier = item_for(media[0], root());
  earlier.id = "1-" + earlier.id;
  earlier.filename += ".part";
  // One at a time, the earlier item first: without giving way it would
  // finish at "X.part" before the entry claims its part file there.
  core.state().download_area.with([&](DownloadManagerState& area) {
    area.max_concurrent = 1;
    area.queue.push_back(earlier);
  });
  start(sample::kFilesStudioId, root());
  for (const DownloadItem& item : area().queue) EXPECT_NE(final_path(item), final_path(earlier));
  ASSERT_TRUE(wait_settled());
  EXPECT_TRUE(area().failed.empty());
  // Neither its file nor one moved out of the way of the entry's part file.
  for (const std::string& left : {final_path(earlier), final_path(earlier) + ".__moved"}) {
    EXPECT_FALSE(fs::exists(left)) << left;
  }
  EXPECT_TRUE(test::read_text(wanted) == served_bytes(media[0]));
}

// A partial this core left at what is now an entry's final name (an earlier
// catalog's "a.pdf" in transfer, a later one's "a.pdf.part") is a fraction of
// a file, not one to keep: it goes with its mark. While a transfer still
// writes it, the entry waits instead of renaming over it.
TEST_F(DownloadJobTest, APartialOfOursAtAnEntrysFinalNameGoesWithItsMark) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held by a transfer" : "at rest");
    const standin::Studio studio =
        serve_files({stored(held ? "nw/held" : "nw/rest", "Docs/a.pdf.part")});
    const MediaItem media = media_of(studio.id).at(0);
    const std::string folder = root() + "/" + (held ? "held" : "rest");
    const std::string path = folder + "/" + media.path + "/" + media.filename;
    ASSERT_TRUE(path.ends_with("a.pdf.part")) << path;
    fs::create_directories(fs::path(path).parent_path());
    Result<std::optional<PartFile>> claimed = PartFile::try_claim(path);
    ASSERT_TRUE(claimed);
    std::optional<PartFile> earlier = std::move(*claimed);
    ASSERT_TRUE(earlier);
    ASSERT_TRUE(earlier->write_all("the first bytes of an earlier a.pdf"));
    ASSERT_TRUE(write_part_mark(
        path, PartMark{"a.pdf.part", earlier->identity().device, earlier->identity().inode,
                       earlier->identity().born_ns, "\"e1\""}));
    if (!held) earlier.reset();

    EXPECT_EQ(start(studio.id, folder)["count"], 1);
    if (held) {
      // The entry's own bytes are all in, and the earlier partial still stands.
      ASSERT_TRUE(
          test::wait_for([&] { return file_size(path + ".part") == served_bytes(media).size(); }));
      EXPECT_TRUE(is_marked_part(path));
      earlier.reset();
    }
    ASSERT_TRUE(wait_settled());
    EXPECT_TRUE(area().failed.empty());
    EXPECT_TRUE(test::read_text(path) == served_bytes(media));
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      EXPECT_TRUE(entry.is_directory() || entry.path() == path) << entry.path();
    }
  }
}

// With debug lines asked for, each transfer says what it asked and what came
// back, for a bug report, and never shows a URL's query or signed path.
TEST_F(DownloadJobTest, ADebugTraceFollowsEachTransferWithoutItsSecrets) {
  core.log().tracing = true;
  std::vector<DownloadItem> items;
  std::vector<std::string> urls;
  for (const MediaItem& media : media_of(sample::kPostingStudioId)) {
    if (media.url) urls.push_back(*media.url);
    items.push_back(item_for(media, root()));
  }
  ASSERT_FALSE(urls.empty());
  run(items);
  ASSERT_TRUE(wait_settled());
  std::set<std::string> done;
  for (const std::string& line : core.log().lines()) {
    if (!line.starts_with("debug: transfer ")) continue;
    EXPECT_EQ(line.find('?'), std::string::npos) << line;
    for (const std::string& url : urls)
      EXPECT_EQ(line.find(test::split_url(url).second), std::string::npos) << line;
    if (line.find(": done: ") != std::string::npos)
      done.insert(line.substr(16, line.find(':', 16) - 16));
  }
  std::set<std::string> ids;  // a media in two playlists is one id twice
  for (const DownloadItem& item : items) ids.insert(item.id);
  EXPECT_EQ(done, ids);
  const std::vector<std::string> lines = core.log().lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.starts_with("debug: transfer " + items[0].id + ": GET ");
  }));
}

// A file at an entry's name that no download of this entry is known to have
// put there (the state was cleared, another home sharing the folder wrote
// it), where the catalog gives no size: the server's last bytes settle
// whether it is the entry's file. Only then is it kept without fetching it.
TEST_F(DownloadJobTest, AFileOfUnknownSizeNobodyRecordedIsConfirmedWithTheServer) {
  const standin::Studio studio =
      serve_files({stored("nw/big", "Docs/big.bin", standin::SizeForm::omitted)});
  core.state().download_area.with([&](DownloadManagerState& area) { area.studio_id = studio.id; });
  const MediaItem media = media_of(studio.id).at(0);
  const std::string served = served_bytes(media);
  ASSERT_FALSE(served.empty());
  std::string other_tail = served;
  other_tail.back() = static_cast<char>(other_tail.back() ^ 1);
  struct Case {
    const char* name;
    std::string on_disk;
    bool kept;  // confirmed and left as it is, else fetched and the old copy moved aside
    bool part_file = false;  // an earlier attempt's part file is left beside it
  };
  const Case cases[] = {
      {"the entry's own bytes", served, true},
      {"another size", served.substr(0, served.size() / 2), false},
      {"the same size, other last bytes", other_tail, false},
      {"its own bytes, and a part file of an attempt killed before its rename", served, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = root() + "/" + std::to_string(&c - cases);
    const std::string path = folder + "/" + media.path + "/" + media.filename;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << c.on_disk;
    if (c.part_file) leave_part_file(item_for(media, folder), served, "\"e1\"");
    const std::uint64_t sent_before = server.file_bytes_sent();
    const json answer = start(studio.id, folder);
    EXPECT_EQ(answer["count"], 1);
    ASSERT_TRUE(wait_settled());
    EXPECT_TRUE(area().failed.empty());
    EXPECT_TRUE(area().completed_paths.contains(path));
    EXPECT_TRUE(test::read_text(path) == served);
    EXPECT_EQ(fs::exists(path + ".__moved"), !c.kept);
    EXPECT_FALSE(fs::exists(path + ".part"));
    EXPECT_FALSE(fs::exists(part_mark_path(path + ".part")));
    if (c.kept) {
      EXPECT_LE(server.file_bytes_sent() - sent_before, 64u * 1024);
    } else {
      EXPECT_TRUE(test::read_text(path + ".__moved") == c.on_disk);
    }
    // Now recorded as this entry's download: the next job skips it.
    EXPECT_EQ(start(studio.id, folder)["skipped"], 1);
  }
}

// The two studios cover both ways to a file: the first has items with a plain URL, the second has
// items with a storage key. The second job uses the same folder, so the files left by the first
// one are what it must recognise.
TEST_F(DownloadJobTest, WholeStudiosDownloadByteForByteAndASecondJobSkipsAll) {
  for (std::uint64_t studio : {sample::kPostingStudioId, sample::kFilesStudioId}) {
    SCOPED_TRACE(studio);
    json first = start(studio, root());
    ASSERT_GT(first["count"].get<int>(), 0);
    EXPECT_EQ(first["skipped"], 0);
    ASSERT_TRUE(wait_settled());
    DownloadManagerState done = area();
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(done.failed.empty()) << to_json(done.failed.front()).dump();
    expect_all_files_served(studio);
    EXPECT_EQ(done.completed_bytes, done.total_bytes);
    EXPECT_EQ(events_named("download-error").size(), 0u);

    // The state file holds the finished job.
    auto saved = parse_json<DownloadState>(test::read_text(state_file_path(paths, studio)));
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(saved->completed_paths.size(), done.completed_paths.size());

    server.clear_requests();
    json again = start(studio, root());
    EXPECT_EQ(again["count"], 0);
    // Compared with the whole media list, so a file listed twice counts twice among the skipped.
    EXPECT_EQ(again["skipped"].get<std::size_t>(), media_of(studio).size());
    ASSERT_TRUE(wait_settled());
    // Catalog requests are allowed because the second job and the media_of call above both need
    // the list. Any other path would mean that a skipped file was asked for again.
    for (const auto& request : server.requests()) {
      EXPECT_NE(request.path, "/app/download/url");
      EXPECT_EQ(request.path.rfind("/app/download/catalog", 0), 0u) << request.path;
    }
  }
}

TEST_F(DownloadJobTest, AnswersAndItemsOfAJob) {
  json answer = start(sample::kPostingStudioId, "~/Downloads/Orvelle");
  const std::string batch = answer["batchId"];
  EXPECT_EQ(answer.begin().key(), "batchId");
  // The round trip holds only for a plain decimal number: "007" would come back as "7", and
  // trailing text would be lost.
  EXPECT_EQ(batch, std::to_string(std::stoull(batch)));
  ASSERT_TRUE(wait_settled());
  const std::string home_root = sandbox.home().string() + "/Downloads/Orvelle";
  DownloadManagerState done = area();
  EXPECT_EQ(done.download_path, home_root);
  EXPECT_EQ(done.studio_id, sample::kPostingStudioId);
  for (const auto& event : events_named("download-complete")) {
    // rfind with position 0 can match only at the start, so this is a prefix test: each id is the
    // batch, a dash and more.
    EXPECT_EQ(json::parse(event.payload)["id"].get<std::string>().rfind(batch + "-", 0), 0u);
  }
  for (const std::string& path : done.completed_paths) {
    EXPECT_EQ(path.rfind(home_root + "/", 0), 0u) << path;
  }
}

// A job refused before it starts asks nothing of the service, queues nothing
// and changes nothing on disk: signed out, a "~" folder while no home folder
// is known, or a folder whose way passes through a file.
TEST_F(DownloadJobTest, RefusedJobsChangeNothing) {
  CoreContext homeless = core.ctx;
  homeless.paths = std::make_shared<const CorePaths>(core_paths_under(std::nullopt));
  sandbox.write_file("report.pdf", "the user's");
  const std::string report = sandbox.path("report.pdf").string();
  const std::string not_a_folder = "\"" + report + "\" is a file, not a folder";
  struct Case {
    const CoreContext& ctx;
    std::string folder, error;
  };
  const Case cases[] = {
      {homeless, "~/dl", "No home folder is known for \"~/dl\""},
      {core.ctx, "~/report.pdf/backup", not_a_folder},
      {core.ctx, report, not_a_folder},
  };
  for (const Case& c : cases) {
    auto refused = start_download(c.ctx, sample::kPostingStudioId, c.folder, DownloadOptions{});
    ASSERT_FALSE(refused.ok()) << c.folder;
    EXPECT_EQ(refused.error(), c.error);
  }

  core.state().auth.with([](AuthState& auth) { auth.session_id.reset(); });
  auto signed_out = start_download(core.ctx, sample::kPostingStudioId, root(), DownloadOptions{});
  ASSERT_FALSE(signed_out.ok());
  EXPECT_EQ(signed_out.error(), "Not authenticated");

  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(area().queue.empty());
  EXPECT_EQ(sandbox.read_file("report.pdf"), "the user's");
  EXPECT_FALSE(sandbox.exists("report.pdf.__moved"));
  EXPECT_FALSE(fs::exists("dl"));  // nothing under the working folder either
}

// The command goes through the table: options null selects everything, and
// retry_failed answers the number of items it moved.
TEST_F(DownloadJobTest, CommandsThroughTheTable) {
  CommandTable table;
  register_commands(table);
  auto call = [&](const char* name, json args) {
    std::promise<CommandResult> answer;
    auto future = answer.get_future();
    EXPECT_TRUE(table.dispatch(core.ctx, name, std::move(args),
                               [&](CommandResult r) { answer.set_value(std::move(r)); }));
    return future.get();
  };
  CommandResult started = call(
      "start_download",
      {{"studioId", sample::kPostingStudioId}, {"downloadPath", root()}, {"options", nullptr}});
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_EQ(json::parse(started->text)["count"].get<std::size_t>(),
            media_of(sample::kPostingStudioId).size());
  ASSERT_TRUE(wait_settled());

  core.state().download_area.with([&](DownloadManagerState& area) {
    area.paused = true;
    for (const char* id : {"a", "b"}) {
      DownloadItem item;
      item.id = id;
      item.path = root();
      item.status = item_status::kFailed;
      item.retries = 3;
      item.error = "HTTP error: 404 Not Found";
      area.failed.push_back(item);
    }
  });
  CommandResult retried = call("retry_failed", json::object());
  ASSERT_TRUE(retried.ok());
  EXPECT_EQ(retried->text, "2");
  ASSERT_TRUE(wait_settled());
  DownloadManagerState after = area();
  EXPECT_FALSE(after.paused);
  // Neither has a URL or key: three fresh attempts each, then failed again
  // (side by side, so in either order).
  ASSERT_EQ(after.failed.size(), 2u);
  EXPECT_NE(after.failed[0].id, after.failed[1].id);
  for (const DownloadItem& item : after.failed) {
    EXPECT_TRUE(item.id == "a" || item.id == "b") << item.id;
    EXPECT_EQ(item.retries, 3u);
    EXPECT_EQ(item.error, "No URL or key available");
  }
  EXPECT_EQ(call("retry_failed", nullptr)->text, "2");
}

}  // namespace
}  // namespace orv
