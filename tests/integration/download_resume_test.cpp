// Where a transfer starts from an earlier ".part" file, and where an item of
// unknown size takes its size from: each case ends with the exact file, the
// Range header the one GET carried, and the job's total.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "download/download_area.h"
#include "download/state_file.h"
#include "integration/download_fixture.h"

namespace orv {
namespace {

using standin::Fault;
using test::fault;
namespace fs = std::filesystem;
namespace sample = standin::sample;

class DownloadResumeTest : public test::DownloadTest {};

TEST_F(DownloadResumeTest, PartFilesAndUnknownSizes) {
  const MediaItem media = largest(sample::kPostingStudioId);
  const std::string served = served_bytes(media);
  ASSERT_EQ(served.size(), media.size);
  ASSERT_GT(media.size, 1000u);

  struct Case {
    const char* name;
    std::optional<std::string> part_file;  // left by an earlier attempt
    bool size_known;                       // the item's size from the catalog, else 0
    bool announced;                        // the answer carries Content-Length
    std::string range;                     // the Range header of the GET ("" = none)
    std::uint64_t total_bytes;             // the job's total afterwards
  };
  const std::string stale_full(media.size, 'x');
  const std::string stale_longer(media.size + 100, 'x');
  const std::string prefix = served.substr(0, 400);
  const Case cases[] = {
      {"a part as long as the file is fetched again", stale_full, true, true, "", media.size},
      {"a part longer than the file is fetched again", stale_longer, true, true, "", media.size},
      {"unknown size keeps its part", prefix, false, true, "bytes=400-", media.size},
      {"unknown size takes the announced length", std::nullopt, false, true, "", media.size},
      {"unknown size and no length: no size check", std::nullopt, false, false, "", 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear_in_memory_state(core.state());
    server.clear_faults();
    server.clear_requests();
    DownloadItem item = item_for(media, root() + "/" + std::to_string(++n));
    if (!c.size_known) item.size = 0;
    if (c.part_file) leave_part_file(item, *c.part_file, validators_of(media).etag);
    if (!c.announced) add_fault(media, fault(Fault::Kind::no_length, 1));

    run({item});
    ASSERT_TRUE(wait_settled());

    DownloadManagerState done = area();
    EXPECT_TRUE(done.failed.empty());
    EXPECT_EQ(done.completed_paths.count(final_path(item)), 1u);
    const std::string written = test::read_text(final_path(item));
    EXPECT_TRUE(written == served) << "got " << written.size() << " bytes, the served file differs";
    EXPECT_FALSE(fs::exists(final_path(item) + ".part"));
    EXPECT_EQ(done.total_bytes, c.total_bytes);
    const std::string path = path_of(media);
    std::vector<std::string> ranges;
    for (const auto& request : server.requests()) {
      if (request.path == path) ranges.push_back(request.header("Range").value_or(""));
    }
    EXPECT_EQ(ranges, std::vector<std::string>{c.range});
  }
}

}  // namespace
}  // namespace orv
