/*
 * Checks how the signed-in session is kept in a file in the home folder. Tests change the
 * AuthState inside an AppState through with(), save_tokens writes it out, load_tokens reads it
 * into an AppState, often a fresh one, and snapshot() gives the result to compare. A file that is
 * rejected must leave the state in memory as it was and be moved out of the way. After a save,
 * only the owner may read or write the file.
 */
#include "auth/credential_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "json/json_reader.h"
#include "support/recording_log.h"
#include "support/sandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFile = ".orvelle-downloader-auth.json";

// A regular file with mode 0600 has st_mode 0100600; the mask drops the file type and leaves 0600.
// A failed stat gives 0, which no expectation here accepts, so a missing file fails the test.
mode_t permissions_of(const fs::path& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

class CredentialFile : public test::SandboxTest {
 protected:
  test::RecordingLog log;
  AuthState auth() const { return app->auth.snapshot(); }
  std::shared_ptr<AppState> app = make_app_state();
};

TEST_F(CredentialFile, PathIsInTheHomeFolder) {
  EXPECT_EQ(paths.credential_file, sandbox.path(kFile));
  EXPECT_FALSE(sandbox.exists(kFile));
}

TEST_F(CredentialFile, SaveWritesTheGoldenFormOwnerOnly) {
  app->auth.with([](AuthState& a) {
    a.provider = "brx";
    a.session_id = "sess-0123456789abcdef";
    a.user_profile = UserProfile{"ana@example.test", "Ana Lima", std::nullopt};
    a.studio_info = StudioInfo{42, "Ana's \"Studio\"", "anastudio"};
    a.admin_unlocked = true;
  });
  save_tokens(*app, paths, log);
  // Compared byte for byte, so key order, spacing and the escaped quotes in the studio name are
  // all part of the form.
  EXPECT_EQ(sandbox.read_file(kFile), test::read_text(test::golden("credential_full.json")));
  EXPECT_EQ(permissions_of(paths.credential_file), 0600u);

  // And it reads back into an empty area exactly.
  auto fresh = make_app_state();
  load_tokens(*fresh, paths, log);
  AuthState loaded = fresh->auth.snapshot();
  AuthState saved = auth();
  EXPECT_EQ(loaded.provider, saved.provider);
  EXPECT_EQ(loaded.session_id, saved.session_id);
  EXPECT_EQ(loaded.user_profile, saved.user_profile);
  EXPECT_EQ(loaded.studio_info, saved.studio_info);
  EXPECT_TRUE(loaded.admin_unlocked);
}

TEST_F(CredentialFile, AnOlderWiderFileBecomesOwnerOnly) {
  sandbox.write_file(kFile, R"({"sessionId": "old"})");
  fs::permissions(paths.credential_file, fs::perms(0644));
  // Guards the set-up. The mode given when opening a file applies only on creation, so a save that
  // simply reopened this one would leave it at 0644.
  ASSERT_EQ(permissions_of(paths.credential_file), 0644u);
  app->auth.with([](AuthState& a) { a.session_id = "new"; });
  save_tokens(*app, paths, log);
  EXPECT_EQ(permissions_of(paths.credential_file), 0600u);
  EXPECT_THAT(sandbox.read_file(kFile), ::testing::HasSubstr(R"("sessionId": "new")"));
}

TEST_F(CredentialFile, OlderFormsLoadAndAreRewrittenInTheCurrentForm) {
  sandbox.write_file(kFile, test::read_text(test::golden("credential_older_version.json")));
  load_tokens(*app, paths, log);
  AuthState a = auth();
  EXPECT_EQ(a.provider, "zend");
  EXPECT_EQ(a.session_id, "legacy-session");
  EXPECT_EQ(a.studio_info, (StudioInfo{9, "Bo", "bo"}));
  EXPECT_EQ(a.user_profile, (UserProfile{"bo@example.test", std::nullopt, std::nullopt}));
  EXPECT_FALSE(a.admin_unlocked);

  save_tokens(*app, paths, log);
  const std::string text = sandbox.read_file(kFile);
  EXPECT_THAT(text, ::testing::HasSubstr("\"tokens\": null,"));
  // The comma ends the number, so the 9 can't be the start of a longer id.
  EXPECT_THAT(text, ::testing::HasSubstr("\"studioId\": 9,"));
  EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("studio_id")));
  EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("version")));
}

TEST_F(CredentialFile, LoadsWhatTheFileSaysAndNothingMore) {
  struct Case {
    const char* content;
    std::optional<std::string> session_id;
    bool admin_unlocked;
  };
  const Case cases[] = {
      {"{}", std::nullopt, false},
      {R"({"adminUnlocked": true, "sessionId": null})", std::nullopt, true},
      {R"({"sessionId": "s", "provider": null, "userProfile": null, "studioInfo": null})", "s",
       false},
  };
  for (const Case& c : cases) {
    sandbox.write_file(kFile, c.content);
    // A fresh state for each row, so a value left from the row before can't pass for a loaded one.
    auto fresh = make_app_state();
    load_tokens(*fresh, paths, log);
    AuthState a = fresh->auth.snapshot();
    EXPECT_EQ(a.session_id, c.session_id) << c.content;
    EXPECT_EQ(a.admin_unlocked, c.admin_unlocked) << c.content;
    EXPECT_FALSE(a.studio_info.has_value() || a.user_profile.has_value() || a.provider.has_value());
  }
}

TEST_F(CredentialFile, RejectedFilesChangeNothingAndAreKeptAside) {
  // One bad part rejects the whole file: apart from the empty text, each row holds a sessionId
  // that must not be taken over. Among the causes are a cut-off object, one field under two
  // spellings, a repeated key, a negative id and a wrong type.
  const char* rejected[] = {
      "",
      "{\"sessionId\": \"s\"",
      R"({"sessionId": "s", "studioInfo": {"studioId": 1, "studio_id": 1}})",
      R"({"sessionId": "s", "tokens": {"access_token": "a"}})",
      R"({"sessionId": "s", "sessionId": "t"})",
      R"({"sessionId": "s", "studioInfo": {"studioId": -1}})",
      R"({"sessionId": "s", "adminUnlocked": "yes"})",
  };
  for (const char* content : rejected) {
    sandbox.write_file(kFile, content);
    app->auth.with([](AuthState& a) {
      a.session_id = "kept";
      a.admin_unlocked = true;
    });
    load_tokens(*app, paths, log);
    EXPECT_EQ(auth().session_id, "kept") << content;
    EXPECT_TRUE(auth().admin_unlocked) << content;
    // Out of the next save's way, under a name of its own.
    EXPECT_FALSE(sandbox.exists(kFile)) << content;
    std::vector<std::string> aside;
    for (const auto& entry : fs::directory_iterator(sandbox.home())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(std::string(kFile) + ".unreadable-")) aside.push_back(name);
    }
    // Exactly one, because each round removes its own copy at the end; otherwise the second round
    // would already find two.
    ASSERT_EQ(aside.size(), 1u) << content;
    EXPECT_EQ(sandbox.read_file(aside[0]), content);
    fs::remove(sandbox.path(aside[0]));
  }
}

TEST_F(CredentialFile, DeleteRemovesTheFileAndToleratesItsAbsence) {
  // A state without a session still produces a file.
  save_tokens(*app, paths, log);
  ASSERT_TRUE(sandbox.exists(kFile));
  delete_tokens(paths, log);
  EXPECT_FALSE(sandbox.exists(kFile));
  delete_tokens(paths, log);
  auto fresh = make_app_state();
  load_tokens(*fresh, paths, log);
  EXPECT_FALSE(fresh->auth.snapshot().session_id.has_value());
}

// Four threads add 1 ten times each, so the last session is 40. Adding happens inside with(), so
// no step is lost, but saving is a separate call: if one thread copied 39, another wrote 40 and
// the first then wrote its copy, the file would end at 39. Saving has to rule that order out.
TEST_F(CredentialFile, ConcurrentSavesLeaveTheNewestSession) {
  std::vector<std::thread> savers;
  for (int t = 0; t < 4; ++t) {
    savers.emplace_back([this] {
      for (int i = 0; i < 10; ++i) {
        app->auth.with([](AuthState& a) {
          a.session_id = std::to_string(std::stoi(a.session_id.value_or("0")) + 1);
        });
        save_tokens(*app, paths, log);
      }
    });
  }
  for (auto& saver : savers) saver.join();
  // Parsing the file also catches text mixed from two writers.
  auto saved = parse_json<AuthData>(sandbox.read_file(kFile));
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved->session_id, "40");
  EXPECT_EQ(permissions_of(paths.credential_file), 0600u);
}

}  // namespace
}  // namespace orv
