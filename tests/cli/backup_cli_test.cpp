// The app's --backup against the stand-in: the real binary in a temporary
// HOME, signed in beforehand through orvelle-core-host, its exit status and
// what it prints on pipes and on a pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/cli_fixture.h"
#include "cli/cli_process.h"
#include "cli/desktop_session.h"
#include "cli/fake_notifications.h"
#include "integration/download_fixture.h"
#include "orv/build_settings.h"
#include "schedule/last_run.h"
#include "support/host_process.h"
#include "support/loopback_http.h"

namespace orv {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
namespace sample = standin::sample;
using test::CliRun;

// The search resumes one character after each match, so overlapping matches count: "aa" is found
// twice in "aaa". An empty `part` matches at every position and at the end, size() + 1 times.
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

class BackupCliTest : public test::CliTest {
 protected:
  // `extra` follows --settings on the command line. Each call writes the settings file again under
  // the same name, so a later run replaces the file of an earlier one.
  CliRun backup(std::vector<std::string> extra = {}, bool on_terminal = false) {
    std::vector<std::string> args = {"--backup", "--settings", write_settings(fast_settings())};
    args.insert(args.end(), extra.begin(), extra.end());
    test::CliRunOptions options;
    options.on_terminal = on_terminal;
    return test::run_app_cli(sandbox.home(), args, options);
  }

  // Returns a copy of the record as it stands now, so a test calls it again after each run it
  // wants to check.
  std::optional<LastRun> last_run() const { return read_last_run(paths); }
};

TEST_F(BackupCliTest, EveryFileInTheBackupExitsZeroAndASecondRunFetchesNothing) {
  const std::vector<MediaItem> media = media_of(sample::kPostingStudioId);
  // With an empty catalog the counts below would compare zero with zero and prove nothing.
  ASSERT_FALSE(media.empty());
  sign_in(sample::kDemoEmail, sample::kDemoPassword);

  CliRun first = backup({"--folder", root()});
  // Fatal, since the file comparisons below mean nothing after an incomplete run.
  ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
  // Off a terminal: one line a finished file and the summary, no bar.
  EXPECT_EQ(count_of(first.out, "done: "), media.size()) << first.out;
  EXPECT_NE(first.out.find("Backup complete: " + std::to_string(media.size()) + " files"),
            std::string::npos)
      << first.out;
  // A carriage return is how the terminal's bar goes back to the start of its line, so none may
  // reach a pipe.
  EXPECT_EQ(first.out.find('\r'), std::string::npos);
  // Goes by catalog entry, not by media: one listed in two playlists is read back from both
  // folders.
  for (const MediaItem& m : media) {
    EXPECT_EQ(test::read_text(root() + "/" + m.path + "/" + m.filename), served_bytes(m))
        << m.filename;
  }
  // The run's receipt is written before it ends, and named.
  const std::size_t named = first.out.find("Receipt: ");
  // Must stop here when the label is missing: npos + 9 would wrap round to 8 and cut a "path" out
  // of unrelated text.
  ASSERT_NE(named, std::string::npos) << first.out;
  // "Receipt: " is 9 characters long and the path runs to the end of its line. With the label at
  // 20 and the newline at 60, the path starts at 29 and is 60 - 20 - 9 = 31 characters.
  const std::string receipt = first.out.substr(named + 9, first.out.find('\n', named) - named - 9);
  EXPECT_NE(receipt.find("/Backup receipts/"), std::string::npos) << receipt;
  EXPECT_TRUE(fs::is_regular_file(receipt)) << receipt;
  std::optional<LastRun> recorded = last_run();
  ASSERT_TRUE(recorded.has_value());
  EXPECT_EQ(recorded->exit_status, 0);
  EXPECT_EQ(recorded->completed, media.size());
  EXPECT_EQ(recorded->failed, 0u);
  EXPECT_GT(recorded->finished_at_ms, 0u);

  // Forgets the sign-in and the first run, so the loop below sees the second run's requests alone.
  server.clear_requests();
  CliRun second = backup({"--folder", root()});
  EXPECT_EQ(second.exit_code, 0) << second.out << second.err;
  EXPECT_EQ(count_of(second.out, "done: "), 0u) << second.out;
  // The second run may still ask for the catalog, but a request whose path lacks "/app/" fails the
  // test. No requests at all would pass too; the zero "done: " lines above are the other half of
  // the proof.
  for (const standin::RequestRecord& request : server.requests()) {
    EXPECT_NE(request.path.find("/app/"), std::string::npos) << request.path;
  }
}

TEST_F(BackupCliTest, OnATerminalABarIsRedrawnInPlaceAndEndsWithTheSummary) {
  sign_in(sample::kDemoEmail, sample::kDemoPassword);
  CliRun run = backup({"--folder", root()}, /*on_terminal=*/true);
  ASSERT_EQ(run.exit_code, 0) << run.out;
  // Back to the start of the line, erase to its end (ESC [ K), then the bar's opening bracket:
  // this order is what redraws the bar in place instead of adding lines.
  EXPECT_NE(run.out.find("\r\x1b[K["), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" files"), std::string::npos);
  // The line for each finished file belongs to piped output; here it would break up the bar.
  EXPECT_EQ(run.out.find("done: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Backup complete"), std::string::npos) << run.out;
}

TEST_F(BackupCliTest, AFileThatFailsForGoodExitsOneAndIsListedOnStderr) {
  const MediaItem bad = largest(sample::kPostingStudioId);
  // The fault stays in place for both passes of the loop below, so the second run fails on the
  // same file again.
  add_fault(bad, test::fault(standin::Fault::Kind::status, 0, 0, {}, 404));
  // A media listed in two playlists fails in both.
  const std::vector<MediaItem> media = media_of(sample::kPostingStudioId);
  // Entries are matched by the path they are served from. A media listed in two playlists gives 2,
  // and the run must then record 2 failures, not 1.
  const auto failing = static_cast<std::uint64_t>(std::count_if(
      media.begin(), media.end(), [&](const MediaItem& m) { return path_of(m) == path_of(bad); }));
  sign_in(sample::kDemoEmail, sample::kDemoPassword);
  // Both passes use the same folder, so the second starts with the files the first one managed to
  // fetch.
  for (bool on_terminal : {false, true}) {
    SCOPED_TRACE(on_terminal ? "terminal" : "pipes");
    CliRun run = backup({"--folder", root()}, on_terminal);
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    // A pseudo-terminal carries both output streams, so the list is looked for in `out` there and
    // in `err` on pipes.
    const std::string& listed = on_terminal ? run.out : run.err;
    EXPECT_NE(listed.find("not in the backup: "), std::string::npos) << listed;
    EXPECT_NE(listed.find(bad.filename), std::string::npos) << listed;
    EXPECT_NE(run.out.find("failed: " + bad.filename), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Backup incomplete"), std::string::npos) << run.out;
    std::optional<LastRun> recorded = last_run();
    ASSERT_TRUE(recorded.has_value());
    EXPECT_EQ(recorded->exit_status, 1);
    EXPECT_EQ(recorded->failed, failing) << run.err;
  }
}

TEST_F(BackupCliTest, TheFolderGivenForOneRunIsNotKeptAsTheStudios) {
  const std::string saved = sandbox.path("saved").string();
  // The extra requests take ids 2 and 3 because the login is 1. The studio is switched to before
  // the path is set, so that the path is saved for this studio, whose state file is read below.
  sign_in(
      sample::kDemoEmail, sample::kDemoPassword,
      {json{{"id", 2}, {"cmd", "switch_studio"}, {"args", {{"studioId", sample::kPostingStudioId}}}}
           .dump(),
       json{{"id", 3}, {"cmd", "set_download_path"}, {"args", {{"downloadPath", saved}}}}.dump()});
  CliRun run = backup({"--folder", root()});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_TRUE(fs::exists(root()));
  // Also sets up the last check: the saved folder does not exist yet, so only the plain run can
  // have made it.
  EXPECT_FALSE(fs::exists(saved));
  const json state = json::parse(test::read_text(
      paths.state_folder / ("state-" + std::to_string(sample::kPostingStudioId) + ".json")));
  // The run with --folder has ended by now, so a path it had saved over the studio's own would
  // show here.
  EXPECT_EQ(state["download_path"], saved) << state.dump();

  // Without --folder the run goes to the saved folder.
  CliRun plain = backup();
  EXPECT_EQ(plain.exit_code, 0) << plain.out << plain.err;
  EXPECT_TRUE(fs::exists(saved));
}

// A stopped run (a timer stopped, Ctrl-C) saves the queue and keeps the part
// file in transfer; the next run continues it and completes the backup.
TEST_F(BackupCliTest, AStoppedRunKeepsItsPartFileAndTheNextRunCompletes) {
  // The largest file, slowed down, leaves time to see its part file and interrupt before the
  // transfer ends.
  const MediaItem slow = largest(sample::kPostingStudioId);
  add_fault(slow, test::fault(standin::Fault::Kind::drip, 0, 1024, std::chrono::milliseconds(50)));
  // The media may be listed twice: its copies are fetched one after the other.
  std::vector<std::string> parts;
  for (const MediaItem& m : media_of(sample::kPostingStudioId)) {
    if (path_of(m) == path_of(slow)) parts.push_back(root() + "/" + m.path + "/" + m.filename);
  }
  // Any copy will do: the test does not depend on which playlist's copy is fetched first.
  const auto part_left = [&] {
    return std::any_of(parts.begin(), parts.end(),
                       [](const std::string& file) { return fs::exists(file + ".part"); });
  };
  sign_in(sample::kDemoEmail, sample::kDemoPassword);
  test::CliRunOptions options;
  // The interrupt waits for a part file to appear, not for a fixed time, so it comes during a
  // transfer on a fast or a slow machine.
  options.interrupt_when = part_left;
  CliRun stopped = test::run_app_cli(
      sandbox.home(),
      {"--backup", "--settings", write_settings(fast_settings()), "--folder", root()}, options);
  // Status 2 is shared with runs that could not start, so the message is checked as well.
  EXPECT_EQ(stopped.exit_code, 2) << stopped.out << stopped.err;
  EXPECT_NE(stopped.err.find("cannot run: interrupted"), std::string::npos) << stopped.err;
  EXPECT_TRUE(part_left()) << stopped.out << stopped.err;
  std::optional<LastRun> recorded = last_run();
  ASSERT_TRUE(recorded.has_value());
  EXPECT_EQ(recorded->exit_status, 2);

  // Without this the next run would be slowed down in the same way.
  server.clear_faults();
  CliRun next = backup({"--folder", root()});
  EXPECT_EQ(next.exit_code, 0) << next.out << next.err;
  // Compares whole contents, so bytes lost or repeated where the download was continued would
  // show, which a check of size or existence could miss.
  for (const std::string& file : parts) {
    EXPECT_EQ(test::read_text(file), served_bytes(slow)) << file;
  }
  EXPECT_FALSE(part_left());
}

// With a session bus the run's end reaches the desktop's notification
// service (no display needed), whether it completed or could not run.
TEST_F(BackupCliTest, TheRunsEndIsANotificationWhenASessionBusIsThere) {
  // Declared before the notification service, so it is destroyed after it.
  test::DesktopSession desktop;
  ASSERT_TRUE(desktop.ready());
  test::FakeNotifications notifications(desktop.bus_address());
  // The app must not start before the service is on the bus, or its notification could go out with
  // nobody to receive it.
  ASSERT_TRUE(test::wait_for([&] { return notifications.serving(); }));
  sign_in(sample::kDemoEmail, sample::kDemoPassword);
  test::CliRunOptions options;
  options.env = {"DBUS_SESSION_BUS_ADDRESS=" + desktop.bus_address()};
  CliRun run = test::run_app_cli(
      sandbox.home(),
      {"--backup", "--settings", write_settings(fast_settings()), "--folder", root()}, options);
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  // Removing the session makes the second run fail before any backup, which gives the other kind
  // of notification.
  fs::remove(paths.credential_file);
  CliRun signed_out = test::run_app_cli(
      sandbox.home(), {"--backup", "--settings", write_settings(fast_settings())}, options);
  ASSERT_EQ(signed_out.exit_code, 2) << signed_out.err;

  const auto received = notifications.received();
  // Exactly one for each run, in the order of the runs. Fatal, because both elements are indexed
  // below.
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].first, "Backup complete");
  EXPECT_NE(received[0].second.find("files in the backup"), std::string::npos)
      << received[0].second;
  EXPECT_EQ(received[1].first, "Backup could not run");
  EXPECT_NE(received[1].second.find("not signed in"), std::string::npos) << received[1].second;
}

// Each way a run cannot start has its own sentence and exit status 2.
TEST_F(BackupCliTest, ARunThatCannotStartExitsTwoSayingWhy) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::vector<std::string> args;  // after --backup --settings FILE
    const char* said;
  };
  // The two bad-option cases run signed out, yet must name the option: arguments are judged before
  // the session. "12x" shows that digits followed by other characters are refused, not cut to 12.
  const Case cases[] = {
      {"signed out", [] {}, {}, "not signed in"},
      {"no studio",
       [&] { sign_in(sample::kNoStudioEmail, sample::kNoStudioPassword); },
       {},
       "no studio is linked"},
      {"unknown option", [] {}, {"--bogus"}, "unknown option --bogus"},
      {"studio not a number", [] {}, {"--studio", "12x"}, "--studio takes a studio number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Comes before prepare(), so the session one case signs in does not reach the next. Removing a
    // file that is not there is no error.
    fs::remove(paths.credential_file);
    c.prepare();
    CliRun run = backup(c.args);
    EXPECT_EQ(run.exit_code, 2) << run.out << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  }
}

TEST_F(BackupCliTest, AnUnreachableServiceExitsTwo) {
  // Signing in uses the working address; only the run below gets the dead one, so it fails on the
  // connection and not for want of a session.
  sign_in(sample::kDemoEmail, sample::kDemoPassword);
  // A loopback port nobody listens on any more.
  test::LoopbackSocket socket = test::listen_on_loopback(1);
  ASSERT_GE(socket.fd, 0);
  ::close(socket.fd);
  json unreachable = fast_settings();
  unreachable["connect_to"] = "127.0.0.1:" + std::to_string(socket.port);
  CliRun run =
      test::run_app_cli(sandbox.home(), {"--backup", "--settings", write_settings(unreachable)});
  EXPECT_EQ(run.exit_code, 2) << run.out << run.err;
  EXPECT_NE(run.err.find("cannot reach the service"), std::string::npos) << run.err;
  // The failure is recorded as well as printed, with its reason in `problem`.
  std::optional<LastRun> recorded = last_run();
  ASSERT_TRUE(recorded.has_value());
  EXPECT_EQ(recorded->exit_status, 2);
  EXPECT_NE(recorded->problem.find("cannot reach the service"), std::string::npos);
}

TEST_F(BackupCliTest, ASettingsFileThatCannotBeReadExitsTwo) {
  // The file is never written. No session is set up either, yet the settings file must be the
  // problem named.
  CliRun run = test::run_app_cli(sandbox.home(),
                                 {"--backup", "--settings", sandbox.path("missing.json").string()});
  EXPECT_EQ(run.exit_code, 2) << run.err;
  EXPECT_NE(run.err.find("cannot read the service settings file"), std::string::npos) << run.err;
}

// Neither call signs in or passes settings, and the text must come on stdout.
TEST_F(BackupCliTest, HelpAndVersionNeedNoDisplayAndExitZero) {
  CliRun help = test::run_app_cli(sandbox.home(), {"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("--backup"), std::string::npos) << help.out;
  CliRun version = test::run_app_cli(sandbox.home(), {"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_NE(version.out.find(build::kVersion), std::string::npos) << version.out;
}

}  // namespace
}  // namespace orv
