#include <gtest/gtest.h>

#include <filesystem>

#include "catalog/media_list.h"
#include "download/studio_catalog.h"
#include "service/catalog_fetch.h"
#include "service/studio_search.h"
#include "support/standin_fixture.h"

namespace orv {
namespace {

using nlohmann::json;
using standin::Fault;
namespace sample = standin::sample;

class CatalogFetchTest : public test::StandinTest {};

TEST_F(CatalogFetchTest, NeedsASession) {
  auto result = get_download_catalog(core.ctx);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Not authenticated");
  // An empty request log shows that the missing session is noticed before anything is sent.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(CatalogFetchTest, ReturnsTheLinkedStudiosCatalogInItsWrittenForm) {
  sign_in_as(sample::kDemoEmail);
  auto result = get_download_catalog(core.ctx);
  ASSERT_TRUE(result.ok()) << result.error();
  json catalog = json::parse(result->text);
  EXPECT_EQ(catalog["studio"]["id"], sample::kPostingStudioId);
  // The key must be present as null for a postings studio, since the text is passed on in its
  // written form.
  EXPECT_TRUE(catalog["files"].is_null());
  EXPECT_TRUE(catalog["stats"]["total_files"].is_number());
  ASSERT_FALSE(server.requests().empty());
  // With no studio set in the download area, no studioId is sent and the server picks the
  // account's linked studio.
  EXPECT_EQ(server.requests().back().query, "");
}

// A studio id in the download area takes the place of the account's linked studio.
TEST_F(CatalogFetchTest, SendsTheDownloadAreasStudio) {
  sign_in_as(sample::kDemoEmail);
  core.state().download_area.with(
      [](DownloadManagerState& area) { area.studio_id = sample::kFilesStudioId; });
  auto result = get_download_catalog(core.ctx);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(json::parse(result->text)["studio"]["id"], sample::kFilesStudioId);
  EXPECT_EQ(server.requests().back().query, "studioId=1002");
}

TEST_F(CatalogFetchTest, FailuresCarryTheirPrefixes) {
  sign_in_as(sample::kDemoEmail);
  answer("/app/download/catalog", 500, "<html>down</html>", "text/html");
  auto failed = get_download_catalog(core.ctx);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(),
            "Catalog request failed (500 Internal Server Error): <html>down</html>");
  // A long page is cut to its first KiB in the message.
  answer("/app/download/catalog", 503, std::string(2 << 20, 'x'), "text/html");
  // The body is 2 MiB of "x", yet the message keeps 1024 of them followed by an ellipsis.
  auto long_page = get_download_catalog(core.ctx);
  ASSERT_FALSE(long_page.ok());
  EXPECT_EQ(long_page.error(),
            "Catalog request failed (503 Service Unavailable): " + std::string(1024, 'x') + "…");

  // Calling the fetch directly lets the test name a studio without changing the download area.
  auto session = server.session_for(sample::kDemoEmail);
  auto broken = fetch_download_catalog(settings, *session, sample::kBrokenStudioId);
  ASSERT_FALSE(broken.ok());
  // Only the prefix is compared, because the rest is the parser's own wording.
  EXPECT_EQ(broken.error().rfind("Failed to parse catalog: ", 0), 0u) << broken.error();

  auto denied = fetch_download_catalog(settings, "not-a-session", std::nullopt);
  ASSERT_FALSE(denied.ok());
  EXPECT_EQ(denied.error().rfind("Catalog request failed (401 Unauthorized): ", 0), 0u);
}

// Whatever the catalog says, every file lands strictly inside the download
// root under names that are single, real path components.
TEST_F(CatalogFetchTest, HostileCatalogsStayInsideTheDownloadRoot) {
  auto session = server.session_for(sample::kDemoEmail);
  // The two ordinary studios run through the same checks as the hostile ones, so the path rules
  // are tested on normal names too.
  for (std::uint64_t studio : {sample::kHostileStudioId, sample::kHostileFilesStudioId,
                               sample::kPostingStudioId, sample::kFilesStudioId}) {
    auto catalog = fetch_download_catalog(settings, *session, studio);
    ASSERT_TRUE(catalog.ok()) << studio << ": " << catalog.error();
    auto items = build_media_list_from_catalog(*catalog, DownloadOptions{}, settings);
    // Without this, an empty list would skip the loop below and pass without checking anything.
    EXPECT_FALSE(items.empty()) << studio;
    for (const MediaItem& item : items) {
      // The transfer joins root, folder and name as text (a folder may begin
      // with "/" when a playlist title is empty).
      std::filesystem::path file = "/root/" + item.path + "/" + item.filename;
      // Resolves ".." as text, without touching the disk: "/root/../x/f" becomes "/x/f" and fails
      // the prefix check.
      std::filesystem::path normal = file.lexically_normal();
      EXPECT_EQ(normal.string().rfind("/root/", 0), 0u) << item.path << " | " << item.filename;
      EXPECT_EQ(item.filename.find('/'), std::string::npos);
      // System calls end a path at the first NUL, so a name containing one would reach the disk
      // shortened.
      EXPECT_EQ(item.filename.find('\0'), std::string::npos);
      EXPECT_EQ(item.path.find('\0'), std::string::npos);
      EXPECT_NE(item.filename, "..");
      EXPECT_NE(item.filename, ".");
      // The prefix check alone would accept "/root/a/../b", which normalizes to "/root/b", so each
      // component is checked as well.
      for (const auto& part : std::filesystem::path("/root/" + item.path)) {
        EXPECT_NE(part, "..") << item.path;
      }
    }
  }
}

TEST_F(CatalogFetchTest, SearchPassesTheResultThrough) {
  auto found = get_studios(settings, "harbor");
  ASSERT_TRUE(found.ok()) << found.error();
  json result = json::parse(found->text);
  ASSERT_TRUE(result.is_array());
  ASSERT_FALSE(result.empty());
  EXPECT_EQ(result[0]["id"], sample::kPostingStudioId);
  // This is a copy, taken before the log is cleared further down. The search must work without a
  // session, so neither header may be sent.
  auto request = server.requests().back();
  EXPECT_FALSE(request.header("X-BRX-SESSION").has_value());
  EXPECT_FALSE(request.header("X-BRX-APP-KEY").has_value());

  server.clear_requests();
  ASSERT_TRUE(get_studios(settings, "a & b c").ok());
  EXPECT_EQ(server.requests().back().query.find("query="), 0u);
  // A bare "&" would end the query parameter early, so it has to arrive encoded as %26.
  EXPECT_NE(server.requests().back().query.find("%26"), std::string::npos);

  // A missing result gives an empty list, whether the status is 500 or the top level is an array.
  // An explicit null is passed through as null.
  const std::pair<std::pair<int, const char*>, const char*> cases[] = {
      {{200, R"({"result": []})"}, "[]"},
      {{500, R"({"error": "x"})"}, "[]"},
      {{200, R"({"result": null})"}, "null"},
      {{200, R"([1, 2])"}, "[]"},
  };
  for (const auto& [answer_of, expected] : cases) {
    // Removes the previous case's answer so that each case sees only its own.
    server.clear_faults();
    answer("/app/searchStudio", answer_of.first, answer_of.second);
    auto r = get_studios(settings, "zz");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->text, expected) << answer_of.second;
  }
  server.clear_faults();
  answer("/app/searchStudio", 200, "not json", "text/plain");
  auto bad = get_studios(settings, "zz");
  ASSERT_FALSE(bad.ok());
  // Text that is not JSON is an error even with status 200, unlike valid JSON of the wrong shape,
  // which gave an empty list above.
  EXPECT_EQ(bad.error().rfind("Parse failed: ", 0), 0u);
}

}  // namespace
}  // namespace orv
