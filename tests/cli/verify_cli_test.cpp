// --verify and --verify --repair through the built app. The core's
// verification commands may be missing from this build: then the run says it
// cannot, and the tests of a real verification are skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli/cli_fixture.h"
#include "cli/cli_process.h"
#include "integration/download_fixture.h"
#include "shell/cli/command_call.h"
#include "support/host_process.h"

namespace orv {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
namespace sample = standin::sample;
using test::CliRun;

class VerifyCliTest : public test::CliTest {
 protected:
  // The settings file must exist before the first run, as each run is a new process that reads it
  // by path.
  void SetUp() override {
    settings_file_ = write_settings(fast_settings());
    sign_in_as_demo();
  }

  // `words` is a copy, so the shared options can be appended without changing the caller's list.
  CliRun run(std::vector<std::string> words) {
    words.insert(words.end(), {"--settings", settings_file_, "--folder", root()});
    return test::run_app_cli(sandbox.home(), words);
  }

  std::string settings_file_;
};

TEST_F(VerifyCliTest, WithoutTheCoresCommandTheRunSaysItCannot) {
  // Each command is looked at by itself, so a build that has just one of them is still tested for
  // the other.
  for (const auto& [words, command] :
       {std::pair{std::vector<std::string>{"--verify"}, "verify_backup"},
        std::pair{std::vector<std::string>{"--verify", "--repair"}, "repair_backup"}}) {
    if (cli::has_command(command)) continue;
    CliRun verify = run(words);
    // 2 stands for a run that could not take place, unlike the 1 of a verification that found
    // something.
    EXPECT_EQ(verify.exit_code, 2) << verify.out << verify.err;
    EXPECT_NE(verify.err.find("cannot run: this version of the app cannot"), std::string::npos)
        << verify.err;
  }
}

TEST_F(VerifyCliTest, AFileGoneFromTheBackupFailsTheVerificationUntilRepaired) {
  // Both are needed: the verification finds the lost file and the repair brings it back.
  if (!cli::has_command("verify_backup") || !cli::has_command("repair_backup")) {
    GTEST_SKIP() << "this build has no verify_backup and repair_backup commands";
  }
  const std::vector<MediaItem> media = media_of(sample::kPostingStudioId);
  // An assertion, because every later step needs a complete backup on disk. The verification after
  // it shows that the untouched backup passes, so the later failure comes from the removed file.
  ASSERT_EQ(run({"--backup"}).exit_code, 0);
  EXPECT_EQ(run({"--verify"}).exit_code, 0);
  const MediaItem& gone = media.front();
  // Only the local copy goes; the server still has the file, which lets the repair fetch it again.
  fs::remove(root() + "/" + gone.path + "/" + gone.filename);
  CliRun verify = run({"--verify"});
  EXPECT_EQ(verify.exit_code, 1) << verify.out << verify.err;
  EXPECT_NE(verify.err.find(gone.filename), std::string::npos) << verify.err;
  CliRun repair = run({"--verify", "--repair"});
  EXPECT_EQ(repair.exit_code, 0) << repair.out << repair.err;
  // Checks the disk once more in a new process and does not rely on the repair's own exit code.
  EXPECT_EQ(run({"--verify"}).exit_code, 0);
}

}  // namespace
}  // namespace orv
