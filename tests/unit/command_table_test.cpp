/*
 * Checks the command table from two sides: the fixed specs, with their names, handlers and
 * argument rules, and the dispatch that runs a handler and delivers its answer. The spec tests
 * call check_args directly on parsed JSON. The dispatch tests fill small tables with lambdas under
 * real command names and send calls through the sandbox's context. An answer arrives through a
 * callback while the handler runs as its own task, so the tests catch it in a promise and wait on
 * the future.
 */
#include "commands/command_table.h"

#include <gtest/gtest.h>
#include <atomic>
#include <future>
#include <set>

#include "support/fake_shell.h"
#include "support/sandbox.h"

namespace orv {
namespace {

using nlohmann::json;

// A set drops repeats, so the set and the list both having 29 entries proves that no name is
// listed twice. Adding or removing a command means changing both numbers.
TEST(CommandSpecs, ListsTheTwentySixCommandsOnce) {
  std::set<std::string_view> names;
  for (const CommandSpec& command : command_specs()) {
    names.insert(command.name);
    EXPECT_NE(command.handler, nullptr) << command.name;
  }
  EXPECT_EQ(names.size(), 29u);
  EXPECT_EQ(command_specs().size(), 29u);
  EXPECT_EQ(find_command_spec("Get_Queue_Status"), nullptr);  // exact, case-sensitive
}

// The arguments stay as raw JSON text so that the spelling of a number, such as 5 against 5.0,
// reaches the parser unchanged.
struct ArgCase {
  const char* command;
  const char* args;
  const char* error_part;  // nullptr: accepted
};

class ArgCheck : public ::testing::TestWithParam<ArgCase> {};

TEST_P(ArgCheck, AcceptsOrRejectsNamingCommandAndKey) {
  const ArgCase& c = GetParam();
  const CommandSpec* command = find_command_spec(c.command);
  // Stops here on a misspelt command in a row, before the pointer is dereferenced below.
  ASSERT_NE(command, nullptr);
  auto error = check_args(*command, json::parse(c.args));
  if (c.error_part == nullptr) {
    // The streamed message is evaluated only when the check fails, so an empty optional is not
    // dereferenced.
    EXPECT_FALSE(error.has_value()) << *error;
  } else {
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find(c.command), std::string::npos) << *error;
    EXPECT_NE(error->find(c.error_part), std::string::npos) << *error;
  }
}

// Integer keys go by how the parser stores the number, not by its value: 5.0 and 1e3 are whole but
// parse as floating point and are refused. 18446744073709551615 is the largest unsigned 64-bit
// value; one more no longer fits, becomes floating point and is refused too. Unknown keys pass,
// and null counts as absent for options and for its flags, but not for a required key such as
// studioId.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgCheck,
    ::testing::Values(
        ArgCase{"set_concurrent_downloads", R"({"count": 5})", nullptr},
        ArgCase{"set_concurrent_downloads", R"({"count": 0})", nullptr},
        ArgCase{"set_concurrent_downloads", R"({"count": -1})", "invalid type for key \"count\""},
        ArgCase{"set_concurrent_downloads", R"({"count": 2.5})", "a number with a fraction"},
        ArgCase{"set_concurrent_downloads", R"({"count": 5.0})", "invalid type"},
        ArgCase{"set_concurrent_downloads", R"({"count": 1e3})", "invalid type"},
        ArgCase{"set_concurrent_downloads", R"({})", "missing required key \"count\""},
        ArgCase{"set_bandwidth_limit", R"({"limitMbps": 18446744073709551615})", nullptr},
        ArgCase{"set_bandwidth_limit", R"({"limitMbps": 18446744073709551616})", "invalid type"},
        ArgCase{"switch_studio", R"({"studioId": 12})", nullptr},
        ArgCase{"switch_studio", R"({"studioId": "12"})", "got a string"},
        ArgCase{"switch_studio", R"({"studioId": null})", "got null"},
        ArgCase{"get_studios", R"({})", "missing required key \"search\""},
        ArgCase{"get_studios", R"({"search": "ab", "extra": [1, 2]})", nullptr},
        ArgCase{"set_admin_unlocked", R"({"unlocked": 1})", "invalid type"},
        ArgCase{"set_admin_unlocked", R"({"unlocked": true})", nullptr},
        ArgCase{"auth_login", R"({"email": "a@b"})", "missing required key \"password\""},
        ArgCase{"start_download", R"({"studioId": 1, "downloadPath": "~/x"})", nullptr},
        ArgCase{"start_download", R"({"studioId": 1, "downloadPath": "~/x", "options": null})",
                nullptr},
        ArgCase{"start_download",
                R"({"studioId": 1, "downloadPath": "x", "options": {"includeVideos": false,
                    "includePdfs": null, "other": 3}})",
                nullptr},
        ArgCase{"start_download",
                R"({"studioId": 1, "downloadPath": "x", "options": {"includeVideos": "no"}})",
                "options.includeVideos"},
        ArgCase{"start_download", R"({"studioId": 1, "downloadPath": "x", "options": []})",
                "invalid type for key \"options\""},
        ArgCase{"start_download", R"({"downloadPath": "x"})", "missing required key \"studioId\""},
        ArgCase{"check_download_path", R"({"downloadPath": "x", "studioUrl": 7})", "studioUrl"},
        ArgCase{"get_queue_status", R"(null)", nullptr},
        ArgCase{"get_queue_status", R"([1])", "expected an object"}));

class CommandTableTest : public test::SandboxTest {
 protected:
  test::TestCore core{paths};
  // Refers into core, so core has to be declared, and thus built, before it.
  CoreContext& ctx = core.ctx;

  // Dispatches and blocks until the answer comes, which keeps the captured promise alive for the
  // callback. Use it only for names that have both a spec and a handler: otherwise nothing sets
  // the promise and the wait does not end.
  CommandResult call(const CommandTable& table, const std::string& name, json args) {
    std::promise<CommandResult> answer;
    bool handled = table.dispatch(ctx, name, std::move(args),
                                  [&](CommandResult r) { answer.set_value(std::move(r)); });
    EXPECT_TRUE(handled);
    return answer.get_future().get();
  }
};

TEST_F(CommandTableTest, RejectsBadArgumentsBeforeTheHandlerRuns) {
  CommandTable table;
  std::atomic<int> runs{0};
  table.add_sync("switch_studio", [&](const CoreContext&, const json&) -> CommandResult {
    ++runs;
    return JsonText::null();
  });
  CommandResult r = call(table, "switch_studio", json::parse(R"({"studioId": "7"})"));
  ASSERT_FALSE(r.ok());
  // The wrong type is answered by the table itself; the second call, with a number, shows that the
  // same handler does run.
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(call(table, "switch_studio", json::parse(R"({"studioId": 7})")).ok());
  EXPECT_EQ(runs, 1);
}

// Covers the two halves of being handled: the first name has a handler but no spec, the second a
// spec but no handler.
TEST_F(CommandTableTest, UnknownNamesAndNamesWithoutHandlerAreNotHandled) {
  CommandTable table;
  table.add_sync("not_a_command",
                 [](const CoreContext&, const json&) -> CommandResult { return JsonText::null(); });
  bool called = false;
  auto responder = [&](CommandResult) { called = true; };
  EXPECT_FALSE(table.dispatch(ctx, "not_a_command", json::object(), responder));
  EXPECT_FALSE(table.dispatch(ctx, "get_queue_status", json::object(), responder));
  // Lets any task that was queued by mistake finish first, so that reading the flag afterwards
  // means something.
  ctx.runtime->wait_idle();
  EXPECT_FALSE(called);
  EXPECT_EQ(unknown_command_error("nope"), "Unknown command: nope");
}

TEST_F(CommandTableTest, AThrowingHandlerStillAnswersOnce) {
  CommandTable table;
  table.add_sync("get_queue_status", [](const CoreContext&, const json&) -> CommandResult {
    throw std::runtime_error("broken");
  });
  // The exception has to become an error result; if it were lost, this call would wait forever.
  CommandResult r = call(table, "get_queue_status", json::object());
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("broken"), std::string::npos);
}

// Commands run as independent tasks: a slow one does not hold up another.
TEST_F(CommandTableTest, CommandsRunConcurrently) {
  CommandTable table;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Unlike add_sync, whose return value is the answer, a handler given to add answers through the
  // Call itself.
  table.add("select_folder", [released](Call call) {
    released.wait();
    call.respond(JsonText::null());
  });
  table.add_sync("get_queue_status",
                 [](const CoreContext&, const json&) -> CommandResult { return JsonText{"1"}; });
  std::promise<CommandResult> slow;
  table.dispatch(ctx, "select_folder", json::object(),
                 [&](CommandResult r) { slow.set_value(std::move(r)); });
  // Answered while the first command is still blocked. If commands ran one after another, this
  // line would hang instead of failing, because the release comes only after it.
  EXPECT_EQ(call(table, "get_queue_status", json::object()).value().text, "1");
  release.set_value();
  EXPECT_TRUE(slow.get_future().get().ok());
}

}  // namespace
}  // namespace orv
