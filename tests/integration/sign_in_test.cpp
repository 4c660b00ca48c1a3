#include <gtest/gtest.h>
#include <sys/stat.h>

#include "auth/auth_view.h"
#include "auth/credential_file.h"
#include "auth/session.h"
#include "service/sign_in.h"
#include "support/standin_fixture.h"

namespace orv {
namespace {

using nlohmann::json;
using standin::Fault;
namespace sample = standin::sample;

class SignInTest : public test::StandinTest {
 protected:
  // A failed Result here means the call itself broke, for example on a lost connection or
  // unparsable JSON. A refused password comes back as a good Result whose JSON has success set to
  // false, so tests must check both levels.
  Result<json> login(const std::string& email, const std::string& password) {
    auto outcome = auth_login(core.ctx, email, password);
    if (!outcome) return fail(outcome.error());
    return json::parse(outcome->text);
  }

  // Compares the whole path, which the server records apart from the query string, so
  // "/app/download/catalog" also finds requests that carried a studioId. The records are copied
  // and stay valid after the server's list is cleared.
  std::vector<standin::RequestRecord> requests_to(const std::string& path) {
    std::vector<standin::RequestRecord> out;
    for (auto& r : server.requests()) {
      if (r.path == path) out.push_back(r);
    }
    return out;
  }
};

TEST_F(SignInTest, AuthHostSignInRecordsSessionStudioAndCredentialFile) {
  auto outcome = login(sample::kDemoEmail, sample::kDemoPassword);
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ((*outcome)["success"], true);
  const json& profile = (*outcome)["profile"];
  EXPECT_EQ(profile["authenticated"], true);
  EXPECT_EQ(profile["user"]["email"], sample::kDemoEmail);
  EXPECT_TRUE(profile["user"]["picture"].is_string());
  EXPECT_EQ(profile["studio"]["id"], sample::kPostingStudioId);
  EXPECT_EQ(profile["studio"]["url"], sample::kPostingStudioUrl);
  EXPECT_EQ(core.state().auth.snapshot().provider, "brx");

  // Exactly one request proves that the accepted sign-in was not repeated.
  auto logins = requests_to("/api/auth/login");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].header("X-BRX-APP-KEY"), settings.app_key);
  EXPECT_EQ(logins[0].header("User-Agent"), settings.user_agent());
  // The whole object is compared, so a field added to or dropped from the login body fails the
  // test.
  EXPECT_EQ(json::parse(logins[0].body), json({{"email", sample::kDemoEmail},
                                               {"password", sample::kDemoPassword},
                                               {"platform", "desktop"}}));
  // The legacy endpoint is a fallback, and an accepted sign-in must not send the password there as
  // well.
  EXPECT_TRUE(requests_to("/app/download/legacy-login").empty());

  struct stat info {};
  ASSERT_EQ(stat(paths.credential_file.c_str(), &info), 0);
  // The mask drops the file type bits from st_mode. What remains must be 0600, read and write for
  // the owner and nothing for group or others, because the file holds the session.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The auth host refuses this account, and the same credentials are then tried on the legacy
// endpoint. The profile has the same shape either way, but its picture is null and the recorded
// provider differs.
TEST_F(SignInTest, RefusedCredentialsFallBackToTheLegacyEndpoint) {
  auto outcome = login(sample::kLegacyEmail, sample::kLegacyPassword);
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ((*outcome)["success"], true);
  EXPECT_EQ((*outcome)["profile"]["user"]["picture"], nullptr);
  EXPECT_EQ((*outcome)["profile"]["studio"]["id"], sample::kFilesStudioId);
  EXPECT_EQ(core.state().auth.snapshot().provider, "zend");
  auto legacy = requests_to("/app/download/legacy-login");
  ASSERT_EQ(legacy.size(), 1u);
  // The app key header and the platform field belong to the auth host's protocol and must not
  // appear in the legacy request.
  EXPECT_FALSE(legacy[0].header("X-BRX-APP-KEY").has_value());
  EXPECT_EQ(json::parse(legacy[0].body),
            json({{"email", sample::kLegacyEmail}, {"password", sample::kLegacyPassword}}));
}

TEST_F(SignInTest, FailedOutcomesChangeNothing) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string expected_error;
  };
  // The wrong password is refused by both endpoints, so the first row shows the legacy message. An
  // error from the service is shown if it is text: "Maintenance" passes through, while the number
  // 5 gives "Login failed". The legacy row has its text under "error" instead of "message", so
  // that text is not used. In the last row session_id is the number 7, not a string, and counts as
  // no session.
  const Case cases[] = {
      {"wrong password", [] {}, "Invalid email or password"},
      {"auth host 500 with a text error",
       [&] { answer("/api/auth/login", 500, R"({"error": "Maintenance"})"); }, "Maintenance"},
      {"auth host 500 with a number error",
       [&] { answer("/api/auth/login", 500, R"({"error": 5})"); }, "Login failed"},
      {"legacy 401 without message",
       [&] { answer("/app/download/legacy-login", 401, R"({"error": "x"})"); }, "Login failed"},
      {"success without session",
       [&] { answer("/api/auth/login", 200, R"({"session_id": 7, "user": {}})"); },
       "No session returned"},
  };
  for (const Case& c : cases) {
    // A fault left over from the previous row would otherwise answer this one.
    server.clear_faults();
    c.arrange();
    auto outcome = login(sample::kDemoEmail, "wrong");
    // Refusals are values here, not errors, so the outcome is ok even though nobody was signed in.
    ASSERT_TRUE(outcome.ok()) << c.name << ": " << outcome.error();
    EXPECT_EQ(*outcome, json({{"success", false}, {"error", c.expected_error}})) << c.name;
    EXPECT_FALSE(get_session_id(core.state()).has_value()) << c.name;
    EXPECT_FALSE(sandbox.exists(".orvelle-downloader-auth.json")) << c.name;
  }
}

TEST_F(SignInTest, UnreadableAnswersAndUnreachableServiceAreErrors) {
  // A 401 would normally lead to the legacy endpoint, but a body that is not JSON ends the attempt
  // first, which the empty request list below confirms.
  answer("/api/auth/login", 401, "<html>nope</html>", "text/html");
  auto outcome = login(sample::kDemoEmail, sample::kDemoPassword);
  ASSERT_FALSE(outcome.ok());
  // rfind with position 0 tests for a prefix. The rest of the message comes from the JSON parser
  // and is left open.
  EXPECT_EQ(outcome.error().rfind("Failed to parse login response: ", 0), 0u) << outcome.error();
  EXPECT_TRUE(requests_to("/app/download/legacy-login").empty());

  ServiceSettings unreachable = settings;
  // Port 1 on the loopback address is expected to have no listener, so the connection fails at
  // once and no timeout has to pass.
  unreachable.connect_to = "127.0.0.1:1";
  test::TestCore offline(paths, unreachable);
  auto offline_outcome = auth_login(offline.ctx, sample::kDemoEmail, sample::kDemoPassword);
  ASSERT_FALSE(offline_outcome.ok());
  EXPECT_EQ(offline_outcome.error().rfind("Login request failed: ", 0), 0u);
}

TEST_F(SignInTest, MissingUserAndFailedStudioLookupStillSignIn) {
  // The server never issued this session id, so the studio lookup that follows is refused. Neither
  // that nor the absent user object may undo the sign-in.
  answer("/api/auth/login", 200, R"({"session_id": "s-unknown-to-the-service"})");
  auto outcome = login(sample::kDemoEmail, sample::kDemoPassword);
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  // A missing user becomes an object with three null fields, not a null, so a reader can go to its
  // fields directly.
  EXPECT_EQ((*outcome)["profile"]["user"],
            json({{"email", nullptr}, {"name", nullptr}, {"picture", nullptr}}));
  EXPECT_EQ((*outcome)["profile"]["studio"], nullptr);  // the lookup got 401
}

TEST_F(SignInTest, StudioLookupReadsOrganizationBeforeName) {
  struct Case {
    const char* studio;
    json expected;
  };
  // The presence of "organization" decides, not its value: in the third row it is null, and the
  // name stays null although "name" holds "B". An id of -3 is turned into null as well, and a null
  // studio gives the same object as one with no usable fields.
  const Case cases[] = {
      {R"({"id": 3, "organization": "A", "name": "B", "url": "a"})",
       {{"id", 3}, {"name", "A"}, {"url", "a"}}},
      {R"({"name": "B"})", {{"id", nullptr}, {"name", "B"}, {"url", nullptr}}},
      {R"({"organization": null, "name": "B", "id": -3})",
       {{"id", nullptr}, {"name", nullptr}, {"url", nullptr}}},
      {R"(null)", {{"id", nullptr}, {"name", nullptr}, {"url", nullptr}}},
  };
  auto session = server.session_for(sample::kDemoEmail);
  ASSERT_TRUE(session);
  for (const Case& c : cases) {
    server.clear_faults();
    answer("/app/download/catalog", 200, std::string(R"({"studio": )") + c.studio + "}");
    auto info = fetch_studio_info(settings, *session);
    ASSERT_TRUE(info.ok()) << info.error();
    // The looked-up value is put into the state by hand, so the comparison covers both steps:
    // reading the answer and rendering it for the page.
    core.state().auth.with([&](AuthState& auth) { auth.studio_info = *info; });
    EXPECT_EQ(get_auth_state_response(core.state())["studio"], c.expected) << c.studio;
  }
  server.clear_faults();
  answer("/app/download/catalog", 500, "oops", "text/plain");
  auto failed = fetch_studio_info(settings, *session);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Studio info failed: 500 Internal Server Error");
}

class SessionTest : public SignInTest {
 protected:
  // Reading the state is not passive: auth_get_state asks the service about the session and may
  // sign the user out, so each call can change what the next one returns.
  json state() { return json::parse(auth_get_state(core.ctx).text); }
};

// Just a clear rejection ends a session. A refused connection and a 502 say nothing about the
// session, so the user stays signed in.
TEST_F(SessionTest, UnreachableServiceKeepsTheSession) {
  ASSERT_TRUE(login(sample::kDemoEmail, sample::kDemoPassword).ok());
  ServiceSettings unreachable = settings;
  unreachable.connect_to = "127.0.0.1:1";
  // The copied context still reaches the state of core, where the sign-in was recorded. Replacing
  // its settings pointer takes the service away from this copy alone, and core.ctx stays online
  // for the second half.
  CoreContext offline = core.ctx;
  offline.settings = std::make_shared<const ServiceSettings>(unreachable);
  EXPECT_EQ(json::parse(auth_get_state(offline).text)["authenticated"], true);
  answer("/app/download/catalog", 502, "bad gateway", "text/plain");
  EXPECT_EQ(state()["authenticated"], true);
}

// On a 403 the session and its file go, yet user and studio stay in the answer, unlike after a
// logout, which sets both to null.
TEST_F(SessionTest, RejectedSessionSignsOutButKeepsWhatWasShown) {
  ASSERT_TRUE(login(sample::kDemoEmail, sample::kDemoPassword).ok());
  ASSERT_TRUE(sandbox.exists(".orvelle-downloader-auth.json"));
  answer("/app/download/catalog", 403, R"({"error": "expired"})");
  json after = state();
  EXPECT_EQ(after["authenticated"], false);
  EXPECT_EQ(after["user"]["email"], sample::kDemoEmail);
  EXPECT_EQ(after["studio"]["id"], sample::kPostingStudioId);
  EXPECT_FALSE(sandbox.exists(".orvelle-downloader-auth.json"));
}

TEST_F(SessionTest, ValidSessionLooksUpAMissingStudioOnce) {
  sign_in_as(sample::kDemoEmail);
  EXPECT_EQ(state()["studio"]["id"], sample::kPostingStudioId);
  EXPECT_TRUE(sandbox.exists(".orvelle-downloader-auth.json"));

  // An answer without "studio" counts as a studio with nothing known.
  test::TestCore other(paths, settings);
  auto session = server.session_for(sample::kDemoEmail);
  // Planting just the session id leaves the studio unknown, which is the condition for a lookup.
  other.state().auth.with([&](AuthState& auth) { auth.session_id = *session; });
  // The count of 2 covers both catalog requests of the first state call: the session check and the
  // studio lookup.
  answer("/app/download/catalog", 200, R"({"playlists": []})", "application/json", 2);
  json first = json::parse(auth_get_state(other.ctx).text);
  EXPECT_EQ(first["studio"], json({{"id", nullptr}, {"name", nullptr}, {"url", nullptr}}));
  // Drops the two earlier requests, so the count below belongs to the second state call.
  server.clear_requests();
  auth_get_state(other.ctx);
  EXPECT_EQ(requests_to("/app/download/catalog").size(), 1u);  // the check only
}

// Signing in again must leave the admin flag as it was, while logout resets it together with user,
// studio and credential file.
TEST_F(SessionTest, LogoutClearsTheAdminFlagButSignInKeepsIt) {
  ASSERT_TRUE(login(sample::kDemoEmail, sample::kDemoPassword).ok());
  set_admin_unlocked(core.ctx, true);
  EXPECT_EQ(get_auth_state_response(core.state())["adminUnlocked"], true);
  ASSERT_TRUE(login(sample::kDemoEmail, sample::kDemoPassword).ok());
  EXPECT_EQ(get_auth_state_response(core.state())["adminUnlocked"], true);
  EXPECT_EQ(json::parse(auth_logout(core.ctx).text), json({{"success", true}}));
  json after = get_auth_state_response(core.state());
  EXPECT_EQ(after, json({{"authenticated", false},
                         {"user", nullptr},
                         {"studio", nullptr},
                         {"adminUnlocked", false}}));
  EXPECT_FALSE(sandbox.exists(".orvelle-downloader-auth.json"));
}

TEST_F(SessionTest, ASavedSessionComesBackAfterARestart) {
  ASSERT_TRUE(login(sample::kDemoEmail, sample::kDemoPassword).ok());
  // A second core over the same paths stands for the restarted program. load_tokens has to run
  // before the state is read, as it brings the saved session from the file into the new core.
  test::TestCore restarted(paths, settings);
  load_tokens(restarted.state(), paths, restarted.log());
  json restored = json::parse(auth_get_state(restarted.ctx).text);
  EXPECT_EQ(restored["authenticated"], true);
  EXPECT_EQ(restored["studio"]["id"], sample::kPostingStudioId);
}

}  // namespace
}  // namespace orv
