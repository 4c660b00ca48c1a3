// Disk failures inside a transfer, each caused for real on the file system:
// the item fails with the step's own message after its three attempts, is
// reported once, and nothing else on disk changes. Tests may run as root,
// where permission bits stop no write, so the causes are objects standing
// where the transfer needs a folder or a file, and the kernel's devices that
// are always full (/dev/full) or cannot be synced (/dev/null).
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "download/download_area.h"
#include "download/part_marks.h"
#include "download/state_file.h"
#include "integration/download_fixture.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
namespace sample = standin::sample;

// Every entry under `root`: its kind, and its size or link target.
std::map<fs::path, std::string> tree_of(const fs::path& root) {
  std::map<fs::path, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const fs::file_status status = entry.symlink_status();
    std::string shape;
    if (fs::is_symlink(status)) {
      shape = "link to " + fs::read_symlink(entry.path()).string();
    } else if (fs::is_regular_file(status)) {
      shape = "file of " + std::to_string(entry.file_size()) + " bytes";
    } else if (fs::is_directory(status)) {
      shape = "folder";
    } else {
      shape = "other";
    }
    entries[entry.path()] = shape;
  }
  return entries;
}

class DownloadDiskTest : public test::DownloadTest {};

TEST_F(DownloadDiskTest, EachDiskFailureFailsTheItemAndChangesNothingElse) {
  struct Case {
    const char* name;
    std::function<void(const std::string& folder, const std::string& file)> arrange;
    std::string error;
    bool leaves_part_file;  // the whole body was written before the failure
  };
  const auto make_folder = [](const std::string& path) {
    fs::create_directories(path);
    std::ofstream(path + "/keep.txt") << "kept";
  };
  const Case cases[] = {
      {"a pipe where the folder must be",
       [](const std::string& folder, const std::string&) {
         fs::create_directories(fs::path(folder).parent_path());
         ASSERT_EQ(mkfifo(folder.c_str(), 0644), 0);
       },
       "Failed to create directory: Not a directory", false},
      {"a full device under the part file",
       [](const std::string& folder, const std::string& file) {
         fs::create_directories(folder);
         fs::create_symlink("/dev/full", file + ".part");
       },
       "Write error: No space left on device", false},
      {"a device that cannot be synced under the part file",
       [](const std::string& folder, const std::string& file) {
         fs::create_directories(folder);
         fs::create_symlink("/dev/null", file + ".part");
       },
       "Flush error: Invalid argument", false},
      {"a folder at the final path",
       [&](const std::string&, const std::string& file) { make_folder(file); },
       "Rename error: Is a directory", true},
  };

  const MediaItem media = largest(sample::kPostingStudioId);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear_in_memory_state(core.state());
    const std::size_t errors_before = events_named("download-error").size();
    const std::string case_root = root() + "/" + std::to_string(++n);
    DownloadItem item = item_for(media, case_root);
    c.arrange(item.path, final_path(item));
    const std::map<fs::path, std::string> before = tree_of(case_root);

    run({item});
    ASSERT_TRUE(wait_settled());

    DownloadManagerState done = area();
    ASSERT_EQ(done.failed.size(), 1u);
    EXPECT_EQ(done.failed[0].error, c.error);
    EXPECT_EQ(done.failed[0].retries, 3u);
    EXPECT_TRUE(done.completed_paths.empty());
    EXPECT_EQ(events_named("download-error").size(), errors_before + 1);

    std::map<fs::path, std::string> after = tree_of(case_root);
    after.erase(part_mark_path(final_path(item) + ".part"));  // kept with a part file
    if (c.leaves_part_file) {
      // Complete, and kept for the next attempt.
      const fs::path part = final_path(item) + ".part";
      EXPECT_EQ(after[part], "file of " + std::to_string(media.size) + " bytes");
      after.erase(part);
    }
    EXPECT_EQ(after, before);
  }
}

}  // namespace
}  // namespace orv
