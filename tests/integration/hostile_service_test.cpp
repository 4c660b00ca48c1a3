// Every endpoint of the service answering in one hostile mode at a time:
// each operation ends in the failure text or the fallback value expected of
// it in that mode, secrets stay with the service's own hosts, downloads stay
// inside their folder, and bodies that never end are cut at their bound.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "auth/session.h"
#include "download/part_marks.h"
#include "download/start_download.h"
#include "download/state_file.h"
#include "integration/download_fixture.h"
#include "orv/build_settings.h"
#include "service/catalog_fetch.h"
#include "service/sign_in.h"
#include "service/studio_search.h"
#include "service/url_request.h"
#include "standin/hostile.h"
#include "update/update_check.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
namespace sample = standin::sample;
using nlohmann::json;
using standin::Hostility;

// Small bounds, so the endless modes end quickly.
constexpr std::uint64_t kAnswerBound = 256 * 1024;
constexpr std::uint64_t kCatalogBound = 4 * 1024 * 1024;

// What an operation ended with: its value's text, or its failure text.
struct Outcome {
  bool ok = false;
  std::string text;
};

// A catalog read from an answer without any member it knows is empty.
std::string describe(const CatalogResponse& catalog) {
  const bool empty = !catalog.studio && !catalog.files && !catalog.playlists && !catalog.postings &&
                     !catalog.stats;
  return empty ? "empty catalog" : "catalog with members";
}

template <typename T>
Outcome outcome_of(const Result<T>& result) {
  if (!result) return {false, result.error()};
  if constexpr (std::is_same_v<T, JsonText>) {
    return {true, result->text};
  } else if constexpr (std::is_same_v<T, std::string>) {
    return {true, *result};
  } else if constexpr (std::is_same_v<T, StudioInfo>) {
    return {true, to_json(*result).dump()};
  } else {
    return {true, describe(*result)};
  }
}

bool starts_with_any(const std::string& text, const std::vector<std::string>& prefixes) {
  for (const std::string& prefix : prefixes) {
    if (text.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

bool adds_headers_only(Hostility kind) {
  return kind == Hostility::giant_header || kind == Hostility::many_headers;
}

// What an operation needs: the core (with bounded settings), a session of
// the demo account and a storage key of the files studio.
struct Target {
  const CoreContext& ctx;
  std::string session;
  std::string key;
  const ServiceSettings& settings() const { return *ctx.settings; }
};

class HostileServiceTest : public test::DownloadTest {
 protected:
  HostileServiceTest() {
    ServiceSettings bounded = *core.ctx.settings;
    bounded.max_answer_bytes = kAnswerBound;
    bounded.max_catalog_bytes = kCatalogBound;
    // No mode stalls, and each must end by its own fault: 8 MiB of headers
    // take seconds to arrive in a sanitizer build on a loaded machine.
    bounded.read_timeout_ms = 60000;
    core.ctx.settings = std::make_shared<const ServiceSettings>(bounded);
    session = *server.session_for(sample::kDemoEmail);
    key = largest(sample::kFilesStudioId, /*by_key=*/true).key.value_or("");
  }

  // Puts every endpoint into the mode, in place of any earlier one.
  void go_hostile(Hostility kind) {
    server.clear_faults();
    server.add_faults(standin::hostile_faults(kind, test::standin_options()));
  }

  Target target() const { return Target{core.ctx, session, key}; }

  // Requests that reached a host other than the service's own.
  std::vector<standin::RequestRecord> requests_elsewhere() const {
    std::vector<standin::RequestRecord> found;
    for (auto& record : server.requests()) {
      if (record.host == standin::elsewhere_host(test::standin_options())) found.push_back(record);
    }
    return found;
  }

  std::string session;
  std::string key;  // a stored file of the files studio
};

struct Operation {
  const char* name;
  std::function<Outcome(const Target&)> run;
};

std::vector<Operation> operations() {
  return {
      {"sign-in",
       [](const Target& t) {
         return outcome_of(auth_login(t.ctx, sample::kDemoEmail, sample::kDemoPassword));
       }},
      {"studio search",
       [](const Target& t) { return outcome_of(get_studios(t.settings(), "harbor")); }},
      {"catalog",
       [](const Target& t) {
         return outcome_of(fetch_download_catalog(t.settings(), t.session, std::nullopt));
       }},
      {"studio info",
       [](const Target& t) { return outcome_of(fetch_studio_info(t.settings(), t.session)); }},
      {"download URL",
       [](const Target& t) {
         return outcome_of(
             request_download_url(t.settings(), t.session, sample::kFilesStudioId, t.key));
       }},
      {"update check", [](const Target& t) { return outcome_of(check_for_update(t.settings())); }},
      {"update download", [](const Target& t) { return outcome_of(open_update_download(t.ctx)); }},
      {"session check",
       [](const Target& t) {
         return Outcome{true, auth_get_state(t.ctx).text};
       }},
  };
}

// What one operation must give: a value (its whole text) or a failure (its
// text starts with this).
struct Expected {
  bool ok;
  std::string text;
};
Expected gives(std::string text) {
  return {true, std::move(text)};
}
Expected fails(std::string start) {
  return {false, std::move(start)};
}

std::string no_update() {
  return nlohmann::ordered_json{{"available", false}, {"currentVersion", build::kVersion}}.dump();
}

// The session check: no hostile answer is a 401 or 403, so the session stays;
// the studio is looked up when the check succeeds and kept when found.
Expected session_with(const char* studio) {
  return gives(std::string(R"({"authenticated":true,"user":null,"studio":)") + studio +
               R"(,"adminUnlocked":false})");
}
constexpr const char* kNoStudio = "null";
// An answer without a "studio" member is a studio with nothing known.
constexpr const char* kUnknownStudio = R"({"id":null,"name":null,"url":null})";
const std::string kNothingKnown = to_json(StudioInfo{}).dump();

// Every request fails before a body is read, with `error`: the update check
// falls back to "not available", the session check to the state as it was.
std::vector<Expected> unanswered(const std::string& error) {
  return {fails("Login request failed: " + error),   fails("Search failed: " + error),
          fails("Catalog request failed: " + error), fails("Studio info request failed: " + error),
          fails("URL request failed: " + error),     gives(no_update()),
          fails("Request failed: " + error),         session_with(kNoStudio)};
}

// A body that never ends is cut at its bound (the catalog's own is larger).
std::vector<Expected> cut_at_the_bound() {
  const std::string answer = "Response body exceeds " + std::to_string(kAnswerBound) + " bytes";
  const std::string catalog = "Response body exceeds " + std::to_string(kCatalogBound) + " bytes";
  return {
      fails("Login request failed: " + answer),     fails("Search failed: " + answer),
      fails("Failed to parse catalog: " + catalog), fails("Studio info request failed: " + catalog),
      fails("URL request failed: " + answer),       gives(no_update()),
      fails("Request failed: " + answer),           session_with(kNoStudio)};
}

// A 200 whose body no reader takes.
std::vector<Expected> unreadable(const std::string& error) {
  return {fails("Failed to parse login response: " + error),
          fails("Parse failed: " + error),
          fails("Failed to parse catalog: "),
          fails("Failed to parse studio info: "),
          fails("Failed to parse URL response: " + error),
          fails("Parse failed: " + error),
          fails("Parse failed: " + error),
          session_with(kNoStudio)};
}

// In operation order.
std::vector<Expected> expected_in(Hostility kind) {
  switch (kind) {
    case Hostility::giant_header:
      return unanswered("");
    case Hostility::many_headers:
      return unanswered("Too large response headers");
    case Hostility::endless_body:
    case Hostility::endless_nesting:
      return cut_at_the_bound();
    case Hostility::deep_arrays:
      return unreadable("nesting deeper than 512 levels");
    case Hostility::deep_objects: {
      // The readers of the catalog endpoint skip the members they do not know.
      std::vector<Expected> expected = unreadable("nesting deeper than 512 levels");
      expected[2] = gives("empty catalog");
      expected[3] = gives(kNothingKnown);
      expected[7] = session_with(kUnknownStudio);
      return expected;
    }
    case Hostility::wrong_types:
      return {gives(R"({"success":false,"error":"No session returned"})"),
              gives(R"({"0":{"id":"1"}})"),  // "result" is returned as it is
              fails(R"(Failed to parse catalog: invalid type for "files")"),
              gives(kNothingKnown),
              fails("URL missing from response"),
              gives(no_update()),  // a version that is not a string counts as 0.0.0
              fails("No download URL for this platform"),
              session_with(kUnknownStudio)};
    case Hostility::invalid_utf8:
      return unreadable("parse error at line 1, column 16");
    case Hostility::not_json:
    case Hostility::empty_body:
      return unreadable("parse error at line 1, column 1");
    case Hostility::redirect_to_file:
      return unanswered("Redirect to a protocol that is not allowed: file");
    case Hostility::redirect_elsewhere:
    case Hostility::redirect_loop:
      return unanswered("Maximum (10) redirects followed");
  }
  return {};
}

TEST_F(HostileServiceTest, EveryOperationGivesItsExpectedOutcomeInEveryMode) {
  const std::vector<Operation> ops = operations();
  for (const standin::HostileMode& mode : standin::hostile_modes()) {
    go_hostile(mode.kind);
    server.clear_requests();
    const std::vector<Expected> expected = expected_in(mode.kind);
    ASSERT_EQ(expected.size(), ops.size()) << mode.name;
    for (std::size_t i = 0; i < ops.size(); ++i) {
      SCOPED_TRACE(std::string(mode.name) + " / " + ops[i].name);
      // Each operation starts from a session of its own, with no studio known.
      core.state().auth.with([](AuthState& auth) { auth = AuthState{}; });
      sign_in_as(sample::kDemoEmail);
      const Outcome out = ops[i].run(target());
      EXPECT_EQ(out.ok, expected[i].ok) << out.text.substr(0, 300);
      if (expected[i].ok) {
        EXPECT_EQ(out.text, expected[i].text);
      } else {
        EXPECT_EQ(out.text.rfind(expected[i].text, 0), 0u) << out.text.substr(0, 300);
      }
    }
    EXPECT_TRUE(core.state().auth.with([](const AuthState& a) { return a.session_id; }))
        << mode.name;
    EXPECT_TRUE(core.shell().opened_urls().empty()) << mode.name;
  }
}

// A redirect to another host is followed, but the session and the
// application key stay with the service's own hosts.
TEST_F(HostileServiceTest, RedirectsElsewhereCarryNoSecrets) {
  go_hostile(Hostility::redirect_elsewhere);
  for (const Operation& op : operations()) op.run(target());
  std::vector<standin::RequestRecord> elsewhere = requests_elsewhere();
  ASSERT_FALSE(elsewhere.empty());
  for (const standin::RequestRecord& record : elsewhere) {
    EXPECT_FALSE(record.header("X-BRX-SESSION")) << record.path;
    EXPECT_FALSE(record.header("X-BRX-APP-KEY")) << record.path;
  }
}

// Downloads by URL and by storage key in every mode: each item fails with a
// transfer's own text (or completes when only the head was hostile), and
// nothing but the items' own files appears in the download folder.
TEST_F(HostileServiceTest, DownloadsFailCleanlyInEveryMode) {
  const std::vector<std::string> failures = {
      "URL fetch failed: ", "Request failed: ", "HTTP error: ", "Stream error: ", "Incomplete: "};
  MediaItem direct = largest(sample::kPostingStudioId);
  MediaItem keyed = largest(sample::kFilesStudioId, /*by_key=*/true);
  core.state().download_area.with(
      [](DownloadManagerState& area) { area.studio_id = sample::kFilesStudioId; });
  int round = 0;
  for (const standin::HostileMode& mode : standin::hostile_modes()) {
    SCOPED_TRACE(mode.name);
    go_hostile(mode.kind);
    const std::string folder = root() + "/" + std::to_string(++round);
    std::vector<DownloadItem> items = {item_for(direct, folder), item_for(keyed, folder)};
    run(items);
    ASSERT_TRUE(wait_settled());
    DownloadManagerState done = area();
    for (const DownloadItem& item : done.failed) {
      EXPECT_TRUE(starts_with_any(item.error.value_or(""), failures)) << *item.error;
    }
    if (!adds_headers_only(mode.kind)) {
      EXPECT_EQ(done.failed.size(), 2u);
    }
    std::set<fs::path> allowed;
    for (const DownloadItem& item : items) {
      allowed.insert(final_path(item));
      allowed.insert(final_path(item) + ".part");
      allowed.insert(part_mark_path(final_path(item) + ".part"));
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file()) {
        EXPECT_TRUE(allowed.contains(entry.path())) << entry.path();
      }
    }
    // Next round starts from an empty queue.
    core.state().download_area.with([](DownloadManagerState& area) {
      area.failed.clear();
      area.completed_paths.clear();
    });
  }
}

// A file body that runs past the expected size is cut there and reported,
// instead of filling the disk.
TEST_F(HostileServiceTest, EndlessFileBodyStopsPastTheExpectedSize) {
  MediaItem media = largest(sample::kPostingStudioId);
  ASSERT_GT(media.size, 0u);
  go_hostile(Hostility::endless_body);
  DownloadItem item = item_for(media, root());
  run({item});
  ASSERT_TRUE(wait_settled());
  DownloadManagerState done = area();
  ASSERT_EQ(done.failed.size(), 1u);
  EXPECT_EQ(done.failed[0].error.value_or("").rfind("Incomplete: got ", 0), 0u)
      << *done.failed[0].error;
  EXPECT_LE(fs::file_size(final_path(item) + ".part"), media.size + 512 * 1024);
}

// Whole jobs for the studios whose names try "..", absolute paths, NUL,
// reserved device names and direction overrides: every file the job writes
// lies inside the download folder; the only other files are the core's own.
TEST_F(HostileServiceTest, HostileNamesNeverLeaveTheDownloadFolder) {
  auto files_outside = [&] {
    std::set<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(sandbox.home())) {
      const std::string path = entry.path().string();
      if (entry.is_regular_file() && path.rfind(root() + "/", 0) != 0) found.insert(entry.path());
    }
    return found;
  };
  const std::set<fs::path> before = files_outside();
  const fs::path own_files = fs::path(state_file_path(paths, std::nullopt)).parent_path();
  for (std::uint64_t studio : {sample::kHostileStudioId, sample::kHostileFilesStudioId}) {
    SCOPED_TRACE(studio);
    core.state().download_area.with([&](DownloadManagerState& area) { area.studio_id = studio; });
    auto answer = start_download(core.ctx, studio, root(), DownloadOptions{});
    ASSERT_TRUE(answer.ok()) << answer.error();
    ASSERT_TRUE(wait_settled());
    EXPECT_FALSE(area().completed_paths.empty());
  }
  for (const fs::path& file : files_outside()) {
    if (before.contains(file)) continue;
    EXPECT_EQ(file.parent_path(), own_files) << file;
  }
  for (const auto& entry : fs::recursive_directory_iterator(root())) {
    const fs::path relative = entry.path().lexically_relative(root());
    EXPECT_FALSE(relative.empty() || *relative.begin() == "..") << entry.path();
    for (const fs::path& part : relative) {
      EXPECT_TRUE(part != "." && part != ".." && !part.empty()) << entry.path();
    }
  }
}

}  // namespace
}  // namespace orv
