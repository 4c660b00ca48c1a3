#include <gtest/gtest.h>

#include "orv/build_settings.h"
#include "support/standin_fixture.h"
#include "update/update_check.h"

namespace orv {
namespace {

using nlohmann::json;
using standin::Fault;

class UpdateCheckTest : public test::StandinTest {
 protected:
  void answer_latest(int status, const std::string& body) {
    answer("/api/programs/latest/", status, body, "application/json", 0);
  }
  // An error is recorded without ending the test, and the null JSON returned then equals no
  // expected object, so a table still goes on to its next row.
  json check() {
    auto r = check_for_update(settings);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? json::parse(r->text) : json();
  }
  std::string download_base() const {
    return "https://" + settings.update_server + "/api/programs/download/" + settings.program_key +
           "/";
  }
};

TEST_F(UpdateCheckTest, ReportsANewerVersionWithItsDownload) {
  auto r = check_for_update(settings);
  ASSERT_TRUE(r.ok()) << r.error();
  json result = json::parse(r->text);
  EXPECT_EQ(result["available"], true);
  EXPECT_EQ(result["currentVersion"], build::kVersion);
  EXPECT_EQ(result["latestVersion"], "1.1.0");
  EXPECT_EQ(result["downloadUrl"], download_base() + "orvelle-media-downloader_1.1.0_amd64.deb");
  EXPECT_FALSE(result["notes"].get<std::string>().empty());
  // Key order as the page reads it.
  EXPECT_EQ(r->text.find("{\"available\":true,\"currentVersion\""), 0u);
  EXPECT_EQ(server.requests().back().header("User-Agent"), settings.user_agent());
}

TEST_F(UpdateCheckTest, CheckAnswersTable) {
  const std::string current = build::kVersion;
  // Compared as a whole object, so an extra key such as latestVersion or notes in the answer fails
  // the row.
  const json not_available = {{"available", false}, {"currentVersion", current}};
  struct Case {
    int status;
    const char* body;
    json expected;
  };
  // 1.0.10 and 2.0 must count as newer than build::kVersion, so raising it past them breaks those
  // rows. A file list without linux leaves downloadUrl empty, and notes that are a number become
  // an empty string. In a b/../c?.deb the space, slashes and question mark are escaped, which
  // keeps the name one path segment.
  const Case cases[] = {
      {404, R"({"error": "no such program"})", not_available},
      {200, R"({"notes": "n"})", not_available},
      {200, R"({"version": "1.0.9.5"})", not_available},
      {200, R"({"version": "v2.0.0"})", not_available},
      {200,
       R"({"version": "1.0.10", "files": {"mac": "x.dmg"}})",
       {{"available", true},
        {"currentVersion", current},
        {"downloadUrl", ""},
        {"latestVersion", "1.0.10"},
        {"notes", ""}}},
      {200,
       R"({"version": "2.0", "notes": 4, "files": {"linux": "a b/../c?.deb"}})",
       {{"available", true},
        {"currentVersion", current},
        {"downloadUrl", download_base() + "a%20b%2F..%2Fc%3F.deb"},
        {"latestVersion", "2.0"},
        {"notes", ""}}},
  };
  for (const Case& c : cases) {
    // Drops the previous row's scripted answer before the next one is added.
    server.clear_faults();
    answer_latest(c.status, c.body);
    EXPECT_EQ(check(), c.expected) << c.body;
  }
  server.clear_faults();
  answer_latest(200, "<html>");
  auto bad = check_for_update(settings);
  ASSERT_FALSE(bad.ok());
  // rfind from position 0 can match only at the start, so this checks the prefix and leaves the
  // parser's own wording open.
  EXPECT_EQ(bad.error().rfind("Parse failed: ", 0), 0u);
}

TEST_F(UpdateCheckTest, UnreachableServerMeansNoUpdate) {
  ServiceSettings offline = settings;
  offline.connect_to = "127.0.0.1:1";
  auto r = check_for_update(offline);
  // No connection is an ordinary answer here, while open_update_download reports it as an error.
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(json::parse(r->text)["available"], false);
}

TEST_F(UpdateCheckTest, OpenHandsTheDownloadToTheShell) {
  auto r = open_update_download(core.ctx);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->text, "true");
  ASSERT_EQ(core.shell().opened_urls().size(), 1u);
  EXPECT_EQ(core.shell().opened_urls()[0],
            download_base() + "orvelle-media-downloader_1.1.0_amd64.deb");

  core.shell().fail_open_with("no browser");
  auto refused = open_update_download(core.ctx);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Failed to open URL: no browser");
}

TEST_F(UpdateCheckTest, OpenFailuresTable) {
  const std::pair<std::pair<int, const char*>, const char*> cases[] = {
      {{404, "{}"}, "Could not fetch update info"},
      {{200, R"({"version": "9.9.9", "files": {"mac": "x.dmg"}})"},
       "No download URL for this platform"},
  };
  for (const auto& [answer_of, expected] : cases) {
    server.clear_faults();
    answer_latest(answer_of.first, answer_of.second);
    auto r = open_update_download(core.ctx);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), expected);
  }
  ServiceSettings offline = settings;
  offline.connect_to = "127.0.0.1:1";
  // Only this copy gets the offline settings; core.ctx keeps its own.
  CoreContext ctx = core.ctx;
  ctx.settings = std::make_shared<const ServiceSettings>(offline);
  auto r = open_update_download(ctx);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("Request failed: ", 0), 0u);
  // Nothing clears the list within the test, so this covers the table rows as well as the offline
  // call.
  EXPECT_TRUE(core.shell().opened_urls().empty());
}

}  // namespace
}  // namespace orv
