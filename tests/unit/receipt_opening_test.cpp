// The page may open a studio's HTML receipts and nothing else.
#include <gtest/gtest.h>

#include <filesystem>

#include "backup/receipt_opening.h"
#include "support/fake_shell.h"
#include "support/sandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Lays out one receipt that may open beside near misses: a wrong extension, a wrong name, a folder
// one level too deep, a folder outside the download folder and one reached through a link.
class ReceiptOpening : public test::SandboxTest {
 protected:
  void SetUp() override {
    sandbox.write_file("dl/studio/Backup receipts/2027-01-03 20-05-00.html", "<p>r</p>");
    sandbox.write_file("dl/studio/Backup receipts/2027-01-03 20-05-00.json", "{}");
    sandbox.write_file("dl/studio/Backup receipts/notes.html", "x");
    sandbox.write_file("dl/studio/Tour/Backup receipts/2027-01-03 20-05-00.html", "x");
    sandbox.write_file("elsewhere/Backup receipts/2027-01-03 20-05-00.html", "x");
    // The link gives the path the right shape while the file behind it lies outside the download
    // folder.
    fs::create_directories(home("dl/linked"));
    fs::create_directory_symlink(home("elsewhere/Backup receipts"),
                                 home("dl/linked/Backup receipts"));
    // The download folder has to be known before a receipt is opened, since it decides that
    // dl/studio is inside and elsewhere is not.
    core.state().download_area.with(
        [&](DownloadManagerState& area) { area.download_path = home("dl"); });
  }
  std::string home(const std::string& relative) const { return sandbox.path(relative).string(); }
  test::TestCore core{paths};
};

TEST_F(ReceiptOpening, OnlyAStudiosHtmlReceiptOpens) {
  const std::string good = home("dl/studio/Backup receipts/2027-01-03 20-05-00.html");
  auto opened = open_backup_receipt(core.ctx, good);
  ASSERT_TRUE(opened.ok()) << opened.error();
  ASSERT_EQ(core.shell().opened_urls().size(), 1u);
  EXPECT_EQ(core.shell().opened_urls()[0],
            file_url(home("dl/studio/Backup receipts/")) + "2027-01-03%2020-05-00.html");
  // The expected URL above takes its folder half from file_url itself, so the escaping of that
  // half is checked here against a literal.
  EXPECT_TRUE(core.shell().opened_urls()[0].find("Backup%20receipts") != std::string::npos);

  // The last path resolves to the very receipt that opened above, yet it is refused for the way it
  // is written.
  for (const std::string relative :
       {"dl/studio/Backup receipts/2027-01-03 20-05-00.json",
        "dl/studio/Backup receipts/notes.html",
        "dl/studio/Tour/Backup receipts/2027-01-03 20-05-00.html",
        "elsewhere/Backup receipts/2027-01-03 20-05-00.html",
        "dl/linked/Backup receipts/2027-01-03 20-05-00.html",
        "dl/studio/Backup receipts/2027-01-03 20-05-01.html",  // none there
        "dl/studio/Tour/../Backup receipts/2027-01-03 20-05-00.html"}) {
    auto refused = open_backup_receipt(core.ctx, home(relative));
    ASSERT_FALSE(refused.ok()) << relative;
    EXPECT_TRUE(refused.error().starts_with("Not a backup receipt: ")) << relative;
  }
  // Still the single URL of the first opening: no refusal reached the shell.
  EXPECT_EQ(core.shell().opened_urls().size(), 1u);
}

}  // namespace
}  // namespace orv
