// The window's origin checks without a window: which addresses count as the
// app's own page (the navigation policy and the bridge both ask), and which
// page calls the bridge refuses before any command runs.
#include <gtest/gtest.h>

#include "shell/gtk/app_origin.h"
#include "shell/gtk/bridge.h"

namespace orv::gtk {
namespace {

TEST(AppOriginTest, OnlyTheAppsOwnOriginIsTheApp) {
  const struct {
    const char* uri;
    bool ours;
  } cases[] = {
      {"app://localhost/index.html", true},
      {"app://localhost/", true},
      {"app://localhost/../app.js?x=1#top", true},
      {"APP://LOCALHOST/index.html", true},  // scheme and host ignore letter case
      {"app://LocalHost/styles.css", true},
      // A port, even the empty or default one, or a user part is another origin.
      {"app://localhost:80/index.html", false},
      {"app://localhost:0/index.html", false},
      {"app://user@localhost/index.html", false},
      {"app://user:secret@localhost/index.html", false},
      {"app://@localhost/index.html", false},
      // Look-alike hosts.
      {"app://localhost.evil.test/index.html", false},
      {"app://localhost./index.html", false},
      {"app://localhostx/index.html", false},
      {"app://evil.test/localhost/index.html", false},
      {"app://localhost%2eevil.test/index.html", false},
      {"app://127.0.0.1/index.html", false},
      {"app://[::1]/index.html", false},
      {"app:///index.html", false},
      {"app:localhost/index.html", false},
      // Other schemes on the same host.
      {"http://localhost/index.html", false},
      {"https://localhost/index.html", false},
      {"apps://localhost/index.html", false},
      {"blob:app://localhost/0b1c", false},
      {"file:///index.html", false},
      {"about:blank", false},
      {"data:text/html,<p>hi</p>", false},
      {"", false},
      {"not a uri", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_app_uri(c.uri), c.ours) << c.uri;
  EXPECT_FALSE(is_app_uri(nullptr));
}

TEST(PageCallTest, MalformedCallsAreRefusedAsInvalid) {
  for (const char* text :
       {"", "not json", "[]", "\"get_queue_status\"", "{}", R"({"cmd":7})", R"({"cmd":null})",
        R"({"cmd":["get_queue_status"]})", R"({"args":{},"command":"get_queue_status"})",
        R"({"cmd":"get_queue_status"} trailing)"}) {
    Result<PageCall> call = parse_page_call(text);
    ASSERT_FALSE(call.ok()) << text;
    EXPECT_EQ(call.error(), "Invalid command call") << text;
  }
}

TEST(PageCallTest, AWellFormedCallKeepsItsNameAndArguments) {
  const struct {
    const char* text;
    const char* name;
    nlohmann::json args;
  } cases[] = {
      {R"({"cmd":"get_queue_status"})", "get_queue_status", nlohmann::json::object()},
      {R"({"cmd":"switch_studio","args":{"studioId":7}})", "switch_studio", {{"studioId", 7}}},
      // The command table checks the arguments' shape, not the bridge.
      {R"({"cmd":"no_such_command","args":[1,2]})", "no_such_command", {1, 2}},
  };
  for (const auto& c : cases) {
    Result<PageCall> call = parse_page_call(c.text);
    ASSERT_TRUE(call.ok()) << c.text;
    EXPECT_EQ(call->name, c.name);
    EXPECT_EQ(call->args, c.args) << c.text;
  }
}

}  // namespace
}  // namespace orv::gtk
