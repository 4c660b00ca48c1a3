// What orvelle-core-host tells its stderr about the files it keeps: a save
// that fails, and a file that cannot be read at start, which is kept aside
// instead of being overwritten by the next save. Also the client settings
// it cannot apply.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/host_session.h"
#include "support/sandbox.h"

namespace orv {
namespace {

using nlohmann::json;
using test::HostSession;
namespace fs = std::filesystem;

// A kind of file the host keeps, with a command that saves it.
struct KeptFile {
  // Becomes part of the test names built by the INSTANTIATE generators, so it may hold only
  // letters, digits and underscores; GoogleTest rejects names with spaces or other signs.
  const char* name;
  const char* relative;  // to the home folder
  const char* command;
  json args;
  json other_args;  // a change the next save would write
};

// The file sits one level below home, so the read-only case locks just that subfolder. The two
// values differ, which gives a later save something new to write.
const KeptFile kStateFile{"StateFile", ".orvelle-downloader/state.json", "set_download_path",
                          json{{"downloadPath", "/media/backup"}},
                          json{{"downloadPath", "/media/other"}}};
// This file lies directly in the home folder, so parent_path() is home itself and the read-only
// case locks the whole of it.
const KeptFile kCredentialFile{"CredentialFile", ".orvelle-downloader-auth.json",
                               "set_admin_unlocked", json{{"unlocked", true}},
                               json{{"unlocked", false}}};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// KeptFile; without it a failure would print the raw bytes of the struct.
void PrintTo(const KeptFile& kept, std::ostream* out) {
  *out << kept.name;
}

std::vector<std::string> lines_naming(const std::vector<std::string>& lines,
                                      const std::string& text) {
  std::vector<std::string> out;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(out),
               [&](const std::string& line) { return line.find(text) != std::string::npos; });
  return out;
}

// Every entry of `folder` named "<name>.unreadable-<UTC time>".
std::vector<fs::path> kept_aside(const fs::path& folder, const std::string& name) {
  // Dots in the name are escaped so they match only dots: state.json becomes state\.json.
  // regex_match below needs the full file name to fit, so an entry with a further suffix after the
  // final Z is not counted.
  const std::regex pattern(std::regex_replace(name, std::regex(R"([.])"), R"(\.)") +
                           R"(\.unreadable-\d{8}T\d{6}Z)");
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (std::regex_match(entry.path().filename().string(), pattern)) out.push_back(entry.path());
  }
  return out;
}

// no_room does not depend on folder modes, so it also covers users for whom the read-only case is
// skipped.
enum class Cause { read_only_folder, no_room };

struct SaveFailureCase {
  KeptFile file;
  Cause cause;
};

void PrintTo(const SaveFailureCase& c, std::ostream* out) {
  *out << c.file.name << (c.cause == Cause::no_room ? " with no room" : " in a read-only folder");
}

class HostSaveFailure : public test::SandboxTest,
                        public ::testing::WithParamInterface<SaveFailureCase> {};

TEST_P(HostSaveFailure, GivesOneWarningNamingTheFileAndKeepsThePreviousOne) {
  const KeptFile& kept = GetParam().file;
  const fs::path path = sandbox.path(kept.relative);
  {
    HostSession first(sandbox.home(), json::object());
    ASSERT_TRUE(first.call(kept.command, kept.args).contains("ok"));
  }
  const std::string previous = test::read_text(path);
  ASSERT_FALSE(previous.empty());

  const fs::path folder = path.parent_path();
  test::HostOptions options;
  if (GetParam().cause == Cause::read_only_folder) {
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    options.modes_bind = true;
  } else {
    options.no_room_for_files = true;
  }
  HostSession host(sandbox.home(), json::object(), options);
  // A second save fails the same way: still one line.
  ASSERT_TRUE(host.call(kept.command, kept.other_args).contains("ok"));
  ASSERT_TRUE(host.call(kept.command, kept.args).contains("ok"));
  host.finish();
  fs::permissions(folder, fs::perms::owner_all);

  const std::vector<std::string> named = lines_naming(host.log_lines(), path.string());
  ASSERT_EQ(named.size(), 1u) << ::testing::PrintToString(host.log_lines());
  EXPECT_EQ(named[0].rfind("orvelle-core-host: warning: cannot save the ", 0), 0u) << named[0];
  EXPECT_EQ(test::read_text(path), previous);
}

INSTANTIATE_TEST_SUITE_P(Files, HostSaveFailure,
                         ::testing::Values(SaveFailureCase{kStateFile, Cause::read_only_folder},
                                           SaveFailureCase{kStateFile, Cause::no_room},
                                           SaveFailureCase{kCredentialFile,
                                                           Cause::read_only_folder},
                                           SaveFailureCase{kCredentialFile, Cause::no_room}),
                         [](const auto& info) {
                           // Gives names such as StateFileNoRoom, which must be unique within the
                           // suite.
                           return std::string(info.param.file.name) +
                                  (info.param.cause == Cause::no_room ? "NoRoom"
                                                                      : "ReadOnlyFolder");
                         });

class HostUnreadableFile : public test::SandboxTest,
                           public ::testing::WithParamInterface<KeptFile> {};

TEST_P(HostUnreadableFile, IsKeptAsideUnderANewNameAndTheLogSaysSo) {
  const KeptFile& kept = GetParam();
  const fs::path path = sandbox.path(kept.relative);
  // Cut short, as a crash on a careless filesystem would leave it; the
  // report must quote none of it.
  const std::string broken = R"({"session_id": "sekret-4711", "queue": [)";
  // No host has run in this sandbox yet, so the folder of the state file has to be made here.
  fs::create_directories(path.parent_path());
  std::ofstream(path) << broken;

  HostSession host(sandbox.home(), json::object());
  ASSERT_TRUE(host.call(kept.command, kept.args).contains("ok"));  // saves a new file
  host.finish();

  const std::vector<fs::path> aside = kept_aside(path.parent_path(), path.filename().string());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(test::read_text(aside[0]), broken);
  EXPECT_NE(test::read_text(path), broken);
  // Picks the line by the new name; the check for the old path below then proves that one line
  // gives both.
  const std::vector<std::string> named = lines_naming(host.log_lines(), aside[0].string());
  ASSERT_EQ(named.size(), 1u) << ::testing::PrintToString(host.log_lines());
  EXPECT_NE(named[0].find("warning: the "), std::string::npos) << named[0];
  EXPECT_NE(named[0].find(path.string() + " cannot be read"), std::string::npos) << named[0];
  // Goes through the whole log, as the content could also leak in a line that names no file.
  for (const std::string& line : host.log_lines()) {
    EXPECT_EQ(line.find("sekret"), std::string::npos) << line;
  }
}

TEST_P(HostUnreadableFile, AMissingFileIsNormal) {
  HostSession host(sandbox.home(), json::object());
  ASSERT_TRUE(host.call(GetParam().command, GetParam().args).contains("ok"));
  host.finish();
  // Asks for no lines at all, not just no warning: a first start on an empty home has to be
  // silent.
  EXPECT_TRUE(host.log_lines().empty()) << ::testing::PrintToString(host.log_lines());
  EXPECT_TRUE(fs::exists(sandbox.path(GetParam().relative)));
}

INSTANTIATE_TEST_SUITE_P(Files, HostUnreadableFile, ::testing::Values(kStateFile, kCredentialFile),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostClientSettings, ThoseThatCannotBeAppliedAreReportedAtStart) {
  const json cases[] = {json{{"read_timeout_ms", 0}}, json{{"ca_file", "/nonexistent/ca.pem"}}};
  for (const json& settings : cases) {
    SCOPED_TRACE(settings.dump());
    // A new home for each case keeps the files of one from affecting the other.
    test::Sandbox sandbox;
    HostSession host(sandbox.home(), settings);
    ASSERT_TRUE(host.call("get_queue_status").contains("ok"));
    host.finish();
    const auto named = lines_naming(host.log_lines(), "warning: the HTTP client settings");
    EXPECT_EQ(named.size(), 1u) << ::testing::PrintToString(host.log_lines());
  }
}

}  // namespace
}  // namespace orv
