/*
 * Checks which folder the user is shown: the nearest existing one for a given text, the kept
 * folder that is opened, and the folder the picker starts in. Commands are dispatched by name
 * through a newly filled table, and the fake shell lists the folders it was handed. The tests
 * change the kept text or make folders between calls, so the order of their steps matters: the
 * same text gives another answer once its folder exists.
 */
#include "commands/download_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "commands/commands.h"
#include "support/fake_shell.h"
#include "support/sandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class DownloadFolderTest : public test::SandboxTest {
 protected:
  test::TestCore core{paths};

  void keep_folder(std::optional<std::string> text) {
    core.state().download_area.with(
        [&](DownloadManagerState& area) { area.download_path = std::move(text); });
  }

  // The command answers through a callback; the promise turns that into a return value. get()
  // blocks until the callback has run, so a command that never answers hangs the test instead of
  // failing it.
  CommandResult call(const std::string& name) {
    CommandTable table;
    register_commands(table);
    std::promise<CommandResult> answer;
    EXPECT_TRUE(table.dispatch(core.ctx, name, json::object(),
                               [&](CommandResult r) { answer.set_value(std::move(r)); }));
    return answer.get_future().get();
  }
};

TEST_F(DownloadFolderTest, NearestExistingFolderClimbsToAParentOrFallsBackToHome) {
  fs::create_directories(sandbox.path("Downloads/Orvelle"));
  const std::string home = sandbox.home().string();
  struct Case {
    const char* name;
    std::string folder;
    std::string expected;
  };
  const Case cases[] = {
      {"the folder itself", home + "/Downloads/Orvelle", home + "/Downloads/Orvelle"},
      {"a trailing slash", home + "/Downloads/Orvelle/", home + "/Downloads/Orvelle"},
      {"not made yet", home + "/Downloads/Orvelle/new/deeper", home + "/Downloads/Orvelle"},
      {"dot-dot is resolved first", home + "/Downloads/missing/../Orvelle",
       home + "/Downloads/Orvelle"},
      {"a file is not a folder", home + "/Downloads/Orvelle/file.txt", home + "/Downloads/Orvelle"},
      {"relative text", "Downloads/Orvelle", home},
      {"empty", "", home},
  };
  // The file must exist before the loop runs. Otherwise its case would be one more missing name,
  // which climbs to the same parent and proves nothing about files.
  sandbox.write_file("Downloads/Orvelle/file.txt", "x");
  for (const Case& c : cases) {
    EXPECT_EQ(nearest_existing_folder(c.folder, sandbox.home()), c.expected) << c.name;
  }
  // Relative text has no parent to climb to, so only home is left; with no home, or one that does
  // not exist, the answer is empty text.
  EXPECT_EQ(nearest_existing_folder("relative", std::nullopt), "");
  EXPECT_EQ(nearest_existing_folder("relative", sandbox.path("no-such-home")), "");
}

TEST_F(DownloadFolderTest, OpensOnlyTheKeptFolderOnceItExists) {
  keep_folder(std::nullopt);
  CommandResult none = call("open_download_folder");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "Cannot open the download folder: No download folder is set");

  keep_folder("~/Backups/Orvelle");
  CommandResult missing = call("open_download_folder");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("does not exist yet"), std::string::npos) << missing.error();
  EXPECT_TRUE(core.shell().opened_folders().empty());

  fs::create_directories(sandbox.path("Backups/Orvelle"));
  EXPECT_TRUE(call("open_download_folder").ok());
  core.shell().fail_open_with("no file manager");
  CommandResult refused = call("open_download_folder");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Cannot open the download folder: no file manager");
  const std::string expanded = sandbox.path("Backups/Orvelle").string();
  // Two entries for three calls with a folder set: the missing folder never reached the shell,
  // while the open that the shell refused is listed like the one that worked. Both carry the
  // expanded path, not the "~" text.
  EXPECT_EQ(core.shell().opened_folders(), (std::vector<std::string>{expanded, expanded}));
}

TEST_F(DownloadFolderTest, ThePickerOpensAtTheKeptFolderOrWhatExistsAboveIt) {
  fs::create_directories(sandbox.path("Downloads"));
  keep_folder("~/Downloads/Orvelle");  // not made yet
  EXPECT_TRUE(call("select_folder").ok());
  fs::create_directories(sandbox.path("Downloads/Orvelle"));
  EXPECT_TRUE(call("select_folder").ok());
  keep_folder(std::nullopt);
  EXPECT_TRUE(call("select_folder").ok());
  EXPECT_EQ(core.shell().picker_start_folders(),
            (std::vector<std::string>{sandbox.path("Downloads").string(),
                                      sandbox.path("Downloads/Orvelle").string(),
                                      sandbox.home().string()}));
}

}  // namespace
}  // namespace orv
