// The service commands end to end through orvelle-core-host.
#include <gtest/gtest.h>

#include "support/host_process.h"
#include "support/standin_fixture.h"

namespace orv {
namespace {

using nlohmann::json;
namespace sample = standin::sample;

class HostServiceTest : public test::StandinTest {
 protected:
  json host_settings() const { return test::host_settings_file(settings); }
};

TEST_F(HostServiceTest, SignsInFetchesTheCatalogSearchesAndChecksForUpdates) {
  auto run = test::run_host(
      sandbox.home(), host_settings(),
      {R"({"id":1,"cmd":"auth_login","args":{"email":"legacy@orvelle.test","password":"orvelle-legacy"}})"});
  EXPECT_EQ(run.answer(1)["ok"]["success"], true) << run.raw.size();
  EXPECT_EQ(run.answer(1)["ok"]["profile"]["studio"]["id"], sample::kFilesStudioId);

  // A second run starts from the saved session, as the app does after a restart.
  run = test::run_host(
      sandbox.home(), host_settings(),
      {R"({"id":2,"cmd":"auth_get_state"})", R"({"id":3,"cmd":"get_download_catalog"})",
       R"({"id":4,"cmd":"get_studios","args":{"search":"harbor"}})",
       R"({"id":5,"cmd":"check_for_update"})", R"({"id":6,"cmd":"open_update_download"})"});
  // No login is sent in this run, so the session can come only from what the first run left under
  // the same home.
  EXPECT_EQ(run.answer(2)["ok"]["authenticated"], true);
  EXPECT_EQ(run.answer(3)["ok"]["studio"]["id"], sample::kFilesStudioId);
  EXPECT_EQ(run.answer(4)["ok"][0]["id"], sample::kPostingStudioId);
  EXPECT_EQ(run.answer(5)["ok"]["available"], true);
  EXPECT_EQ(run.answer(6)["ok"], true);
  // The opened URL arrives on an output line of its own, apart from the answer to request 6. It
  // has to equal the downloadUrl of request 5; with several such lines the last one would decide.
  bool opened = false;
  for (const auto& line : run.lines) {
    if (line.contains("opened")) opened = line["opened"] == run.answer(5)["ok"]["downloadUrl"];
  }
  EXPECT_TRUE(opened);
}

TEST_F(HostServiceTest, ARejectedSessionSignsOutThroughTheHost) {
  test::run_host(
      sandbox.home(), host_settings(),
      {R"({"id":1,"cmd":"auth_login","args":{"email":"demo@orvelle.test","password":"orvelle-demo"}})"});
  // Added after the login run, so signing in works and only later requests under the catalog path
  // get the 403.
  standin::Fault fault;
  fault.kind = standin::Fault::Kind::status;
  fault.status = 403;
  fault.path_prefix = "/app/download/catalog";
  server.add_fault(fault);
  auto run =
      test::run_host(sandbox.home(), host_settings(), {R"({"id":1,"cmd":"auth_get_state"})"});
  EXPECT_EQ(run.answer(1)["ok"]["authenticated"], false);
  // Signing out removes the saved credentials, yet this answer still names the user whose session
  // was refused.
  EXPECT_EQ(run.answer(1)["ok"]["user"]["email"], sample::kDemoEmail);
  EXPECT_FALSE(sandbox.exists(".orvelle-downloader-auth.json"));
}

}  // namespace
}  // namespace orv
