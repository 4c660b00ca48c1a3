// The state file and the credential file when things go wrong: a file that
// cannot be read is kept aside instead of being overwritten, a save that
// fails leaves the previous file and says so once, and no report quotes a
// file's content.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "auth/credential_file.h"
#include "download/state_file.h"
#include "download/state_journal.h"
#include "support/file_modes.h"
#include "support/recording_log.h"
#include "support/sandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// A kind of kept file: where it is, how it loads, and a save that changes it.
struct Kind {
  const char* name;
  std::function<fs::path(const CorePaths&)> path;
  std::function<void(AppState&, const CorePaths&, Log&)> load;
  std::function<void(AppState&, const CorePaths&, Log&)> change_and_save;
};

const Kind kKinds[] = {
    {"state file", [](const CorePaths& paths) { return state_file_path(paths, std::nullopt); },
     load_state,
     [](AppState& state, const CorePaths& paths, Log& log) {
       state.download_area.with([](DownloadManagerState& area) { ++area.total_bytes; });
       save_state(state, paths, log);
     }},
    {"credential file", [](const CorePaths& paths) { return paths.credential_file; }, load_tokens,
     [](AppState& state, const CorePaths& paths, Log& log) {
       state.auth.with([](AuthState& auth) { auth.admin_unlocked = !auth.admin_unlocked; });
       save_tokens(state, paths, log);
     }},
};

// Entries of the file's folder named "<file>.unreadable-<UTC time>[-n]".
std::vector<fs::path> kept_aside(const fs::path& path) {
  const std::string name = std::regex_replace(path.filename().string(), std::regex("[.]"), "\\.");
  const std::regex pattern(name + R"(\.unreadable-\d{8}T\d{6}Z(-\d+)?)");
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(path.parent_path())) {
    if (std::regex_match(entry.path().filename().string(), pattern)) out.push_back(entry.path());
  }
  return out;
}

void write(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// Every file write of this process fails with EFBIG, as on a full disk; a
// size limit binds root too, unlike folder modes.
class NoRoomForFiles {
 public:
  NoRoomForFiles() {
    getrlimit(RLIMIT_FSIZE, &before_);
    rlimit none = before_;
    none.rlim_cur = 0;
    setrlimit(RLIMIT_FSIZE, &none);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
  }
  ~NoRoomForFiles() {
    setrlimit(RLIMIT_FSIZE, &before_);
    signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit before_{};
  sighandler_t old_handler_ = SIG_DFL;
};

class KeptFiles : public test::SandboxTest {
 protected:
  test::RecordingLog log;
};

TEST_F(KeptFiles, AFileThatCannotBeReadIsKeptAsideAndTheNextSaveWritesANewOne) {
  // Cut, not JSON, of another shape, empty, and a folder (unreadable as a
  // file whoever runs the test).
  const std::string contents[] = {R"({"sessionId": "sekret-4711", "queue": [)", "not json", "[]",
                                  ""};
  for (const Kind& kind : kKinds) {
    for (int folder = 0; folder < 2; ++folder) {
      for (const std::string& content : contents) {
        if (folder && !content.empty()) continue;
        SCOPED_TRACE(std::string(kind.name) + (folder ? ": a folder" : ": " + content));
        const fs::path path = kind.path(paths);
        fs::create_directories(path.parent_path());
        for (const fs::path& old : kept_aside(path)) fs::remove_all(old);
        if (folder) {
          fs::create_directories(path / "inside");
        } else {
          write(path, content);
        }
        test::RecordingLog seen;
        auto app = make_app_state();
        kind.load(*app, paths, seen);

        const std::vector<fs::path> aside = kept_aside(path);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_TRUE(folder ? fs::is_directory(aside[0] / "inside")
                           : test::read_text(aside[0]) == content);
        ASSERT_EQ(seen.lines().size(), 1u);
        const std::string line = seen.lines()[0];
        EXPECT_EQ(line.rfind("warning: the " + std::string(kind.name) + " " + path.string() +
                                 " cannot be read (",
                             0),
                  0u)
            << line;
        EXPECT_NE(line.find("; kept aside as " + aside[0].string()), std::string::npos) << line;
        EXPECT_EQ(line.find("sekret"), std::string::npos) << line;

        kind.change_and_save(*app, paths, seen);
        EXPECT_TRUE(fs::is_regular_file(path));
        EXPECT_EQ(kept_aside(path).size(), 1u);
        EXPECT_EQ(seen.lines().size(), 1u);
        fs::remove(path);
      }
    }
  }
}

TEST_F(KeptFiles, AMissingFileIsNoEventAndMovesNothing) {
  for (const Kind& kind : kKinds) {
    auto app = make_app_state();
    kind.load(*app, paths, log);
    fs::create_directories(kind.path(paths).parent_path());
    EXPECT_TRUE(kept_aside(kind.path(paths)).empty()) << kind.name;
  }
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(KeptFiles, AStateFileKeptAsideTakesItsJournalAlong) {
  const fs::path path = state_file_path(paths, std::nullopt);
  write(path, "{");
  write(journal_path_for(path), "{\"journal\":1,\"snapshot\":5}\n");
  auto app = make_app_state();
  load_state(*app, paths, log);
  EXPECT_FALSE(fs::exists(journal_path_for(path)));
  EXPECT_EQ(kept_aside(journal_path_for(path)).size(), 1u);
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_NE(log.lines()[1].find("the state journal " + journal_path_for(path).string()),
            std::string::npos)
      << log.lines()[1];
}

TEST_F(KeptFiles, ASaveThatFailsIsReportedOnceAndLeavesThePreviousFile) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    test::RecordingLog seen;
    auto app = make_app_state();
    kind.change_and_save(*app, paths, seen);
    const std::string previous = test::read_text(kind.path(paths));
    ASSERT_FALSE(previous.empty());
    {
      NoRoomForFiles full;
      kind.change_and_save(*app, paths, seen);
      kind.change_and_save(*app, paths, seen);  // the same failure again: no new line
    }
    EXPECT_EQ(test::read_text(kind.path(paths)), previous);
    ASSERT_EQ(seen.lines().size(), 1u);
    EXPECT_EQ(seen.lines()[0], "warning: cannot save the " + std::string(kind.name) + " " +
                                   kind.path(paths).string() +
                                   " (write failed: File too large); the file on disk is left "
                                   "as it was");
    for (const auto& entry : fs::directory_iterator(kind.path(paths).parent_path())) {
      EXPECT_NE(entry.path().extension(), ".tmp") << "a temporary stayed";
    }

    // Saving works again, and a later failure is news again.
    kind.change_and_save(*app, paths, seen);
    EXPECT_NE(test::read_text(kind.path(paths)), previous);
    {
      NoRoomForFiles full;
      kind.change_and_save(*app, paths, seen);
    }
    EXPECT_EQ(seen.lines().size(), 2u);
  }
}

TEST_F(KeptFiles, AFileThatCanNeitherBeReadNorMovedIsNeverSavedOver) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    // The credential file sits in the home folder: it gets one of its own to
    // make read-only.
    const bool in_home = kind.name == std::string("credential file");
    if (in_home) fs::create_directories(sandbox.path("home"));
    const CorePaths where = in_home ? core_paths_under(sandbox.path("home")) : paths;
    const fs::path file = kind.path(where);
    const fs::path folder = file.parent_path();
    write(file, "{");
    fs::permissions(file, fs::perms::none);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    test::ModesBindThisThread modes;
    test::RecordingLog seen;
    auto app = make_app_state();
    kind.load(*app, where, seen);
    ASSERT_EQ(seen.lines().size(), 1u);
    EXPECT_NE(seen.lines()[0].find(" nor kept aside (rename failed: Permission denied); it is "
                                   "left in place and not saved over"),
              std::string::npos)
        << seen.lines()[0];

    // Once the folder takes writes again (the file is still unreadable), the
    // next save first moves the file aside, then writes.
    fs::permissions(folder, fs::perms::owner_all);
    kind.change_and_save(*app, where, seen);
    const std::vector<fs::path> aside = kept_aside(file);
    ASSERT_EQ(aside.size(), 1u);
    ASSERT_EQ(seen.lines().size(), 2u);
    EXPECT_NE(seen.lines()[1].find("is kept aside as " + aside[0].string()), std::string::npos)
        << seen.lines()[1];
    EXPECT_TRUE(fs::is_regular_file(file));
    fs::permissions(aside[0], fs::perms::owner_all);
    EXPECT_EQ(test::read_text(aside[0]), "{");
  }
}

}  // namespace
}  // namespace orv
