// The unattended backup's systemd units: their text, the files in the user's
// systemd folder, the systemctl steps (a fake runner) and the last run's
// record; the units as written pass systemd-analyze verify.
#include "schedule/backup_schedule.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "schedule/last_run.h"
#include "schedule/unit_files.h"
#include "support/fake_shell.h"
#include "support/sandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// In a unit file "%" starts a specifier, so a literal one is doubled: "100%" is written "100%%".
// "$", spaces and UTF-8 bytes pass unchanged inside the quotes.
TEST(BackupUnitTextTest, TheProgramsPathIsQuotedAsSystemdReadsIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/bin/orvelle-media-downloader", "\"/usr/bin/orvelle-media-downloader\""},
      {"/opt/my apps/app", "\"/opt/my apps/app\""},
      {"/a/100%/app", "\"/a/100%%/app\""},
      {"/a/$HOME/app", "\"/a/$HOME/app\""},
      {"/a/caf\xc3\xa9/app", "\"/a/caf\xc3\xa9/app\""},
  };
  for (const auto& [path, quoted] : cases) {
    Result<std::string> got = systemd_quoted_path(path);
    ASSERT_TRUE(got.ok()) << path;
    EXPECT_EQ(*got, quoted) << path;
  }
  // systemd refuses these in a program's path, quoted or not.
  for (const char* path : {"/a/\"q\"/app", "/a/it's/app", "/a/b\\c/app", "/a/line\nbreak/app",
                           "/a/tab\t/app", "/a/del\x7f/app"}) {
    // The service text must pass the refusal on, so that no unit is written around a path that
    // cannot be quoted.
    EXPECT_FALSE(systemd_quoted_path(path).ok()) << path;
    EXPECT_FALSE(backup_service_text(path).ok()) << path;
  }
}

// The searched texts begin and end with a newline, so each must be a whole line of the unit: a
// longer key or a value with something after it would not match.
TEST(BackupUnitTextTest, TheTimerRunsTheServiceOnItsScheduleAndCatchesUpMissedRuns) {
  const std::string service = *backup_service_text("/opt/my apps/orvelle-media-downloader");
  EXPECT_NE(service.find("\nExecStart=\"/opt/my apps/orvelle-media-downloader\" --backup\n"),
            std::string::npos)
      << service;
  EXPECT_NE(service.find("\nType=oneshot\n"), std::string::npos);
  for (BackupSchedule schedule : {BackupSchedule::daily, BackupSchedule::weekly}) {
    const std::string timer = backup_timer_text(schedule);
    EXPECT_NE(timer.find("\nOnCalendar=" + std::string(schedule_name(schedule)) + "\n"),
              std::string::npos)
        << timer;
    EXPECT_NE(timer.find("\nPersistent=true\n"), std::string::npos);
    EXPECT_NE(timer.find("\nWantedBy=timers.target\n"), std::string::npos);
    // The timer file is also where the schedule is read back from, so the text written must lead
    // to the same schedule again.
    EXPECT_EQ(schedule_of_timer(timer), schedule);
  }
  // A timer with another OnCalendar value, or with none, gives no schedule rather than a default.
  // Names are matched by case, so "Daily" is unknown.
  EXPECT_EQ(schedule_of_timer("[Timer]\nOnCalendar=hourly\n"), std::nullopt);
  EXPECT_EQ(schedule_of_timer(""), std::nullopt);
  EXPECT_EQ(schedule_named("Daily"), std::nullopt);
  EXPECT_EQ(schedule_named("never"), BackupSchedule::never);
}

// The folder is kept and the file name replaced, so the host's path leads to the app next to it. "
// (deleted)" is what Linux appends to a process's exe link once the file it was started from has
// been removed or replaced.
TEST(BackupUnitTextTest, TheTimerRunsTheAppEvenWhenTheHostServesTheCommand) {
  EXPECT_EQ(backup_program_beside("/usr/bin/orvelle-media-downloader"),
            "/usr/bin/orvelle-media-downloader");
  EXPECT_EQ(backup_program_beside("/usr/bin/orvelle-core-host"),
            "/usr/bin/orvelle-media-downloader");
  EXPECT_EQ(backup_program_beside("/usr/bin/orvelle-media-downloader (deleted)"),
            "/usr/bin/orvelle-media-downloader");
}

// Answers each systemctl step from a table (exit 0 by default) and records
// the steps; `installed` false answers as a system without systemctl.
class FakeSystemctl : public test::FakeShell {
 public:
  // The table is looked up by argv[2], the verb after "systemctl --user"; a shorter command makes
  // at() throw. The call is recorded before `installed` is looked at, so a step that could not run
  // shows up in steps() too.
  Result<ProgramRun> run_program(const std::vector<std::string>& argv) override {
    std::lock_guard hold(mutex_);
    calls.push_back(argv);
    if (!installed) return fail("cannot run systemctl: No such file or directory");
    auto it = answers.find(argv.at(2));
    return it == answers.end() ? ProgramRun{0, ""} : it->second;
  }

  // Gives each recorded call as one line, its words joined by single spaces, so a test can compare
  // whole commands and their order.
  std::vector<std::string> steps() {
    std::lock_guard hold(mutex_);
    std::vector<std::string> words;
    for (const auto& argv : calls) {
      std::string line;
      for (const std::string& word : argv) line += (line.empty() ? "" : " ") + word;
      words.push_back(line);
    }
    return words;
  }

  bool installed = true;
  // Keyed by the verb, such as "daemon-reload". Tests change this, `installed` and `calls`
  // directly, without the lock, so they do it between calls into the schedule code.
  std::map<std::string, ProgramRun> answers;
  std::vector<std::vector<std::string>> calls;

 private:
  std::mutex mutex_;
};

class BackupScheduleTest : public test::SandboxTest {
 protected:
  // The body runs after both members below are made, so the core's shell is replaced before a test
  // makes its first call.
  BackupScheduleTest() { core.ctx.shell = shell; }

  // Fails the test when the schedule could not be set, but hands back a null value, so the checks
  // that follow report mismatches instead of ending the test.
  json set(BackupSchedule schedule) {
    Result<JsonText> answer = set_backup_schedule(core.ctx, schedule);
    EXPECT_TRUE(answer.ok()) << (answer.ok() ? "" : answer.error());
    return answer.ok() ? json::parse(answer->text) : json();
  }
  json get() { return json::parse(get_backup_schedule(core.ctx).text); }
  fs::path unit(const char* name) const { return sandbox.home() / ".config/systemd/user" / name; }

  // Held by its own type, since the tests need `calls` and `answers`, which the core's shell
  // pointer need not offer.
  std::shared_ptr<FakeSystemctl> shell = std::make_shared<FakeSystemctl>();
  test::TestCore core{paths};
};

// The reload has to come first: systemd learns of the new unit files by it, and only then can the
// timer be enabled. "--now" also starts the timer at once instead of at the next login.
TEST_F(BackupScheduleTest, ADailyScheduleWritesTheUnitsAndEnablesTheTimer) {
  json answer = set(BackupSchedule::daily);
  EXPECT_EQ(answer["schedule"], "daily");
  EXPECT_EQ(answer["enabled"], true);
  EXPECT_EQ(answer["problem"], nullptr);
  EXPECT_EQ(answer["lastRun"], nullptr);
  EXPECT_TRUE(fs::exists(unit(kBackupServiceName)));
  EXPECT_EQ(schedule_of_timer(test::read_text(unit(kBackupTimerName))), BackupSchedule::daily);
  const std::string timer = kBackupTimerName;
  // The whole list is compared, so an extra or swapped step fails. get() is called only after
  // this, which keeps any step of its own out of the list.
  EXPECT_EQ(shell->steps(), (std::vector<std::string>{"systemctl --user daemon-reload",
                                                      "systemctl --user enable --now " + timer}));

  EXPECT_EQ(get()["schedule"], "daily");
  EXPECT_EQ(get()["enabled"], true);
  // Going from daily to weekly needs no "never" in between: the timer is written over and read
  // back as weekly.
  EXPECT_EQ(set(BackupSchedule::weekly)["schedule"], "weekly");
  EXPECT_EQ(get()["schedule"], "weekly");
}

// "disable --now" needs the timer's unit to be there still, and the reload comes last so that
// systemd forgets the removed files.
TEST_F(BackupScheduleTest, NeverStopsTheTimerBeforeRemovingTheUnits) {
  set(BackupSchedule::weekly);
  // Drops the steps of the weekly set-up, so that the list below holds only those of the removal.
  shell->calls.clear();
  json answer = set(BackupSchedule::never);
  EXPECT_EQ(answer["schedule"], "never");
  // Null, not false: with no schedule there is no timer that could be enabled. False is the answer
  // when a schedule exists but nothing runs it.
  EXPECT_EQ(answer["enabled"], nullptr);
  EXPECT_FALSE(fs::exists(unit(kBackupServiceName)));
  EXPECT_FALSE(fs::exists(unit(kBackupTimerName)));
  const std::string timer = kBackupTimerName;
  EXPECT_EQ(shell->steps(), (std::vector<std::string>{"systemctl --user disable --now " + timer,
                                                      "systemctl --user daemon-reload"}));
  // Nothing to remove is no failure, and nothing asks systemctl about it.
  shell->calls.clear();
  EXPECT_EQ(set(BackupSchedule::never)["schedule"], "never");
  EXPECT_EQ(get()["enabled"], nullptr);
}

// Without systemctl, or without a user manager, the files are written anyway
// and the answer says that nothing runs them.
TEST_F(BackupScheduleTest, WithoutSystemdTheUnitsAreWrittenAndTheAnswerSaysWhy) {
  // `reload` is the canned result of the systemctl steps, and `said` a piece of text that the
  // answer's problem must contain.
  struct Case {
    const char* name;
    bool installed;
    ProgramRun reload;
    const char* said;
  };
  const Case cases[] = {
      {"no systemctl", false, {}, "systemctl is not available"},
      {"no user manager",
       true,
       {1, "Failed to connect to bus: No medium found\nmore\n"},
       "systemctl --user daemon-reload failed: Failed to connect to bus: No medium found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shell->installed = c.installed;
    // Both verbs fail alike, since without a user manager neither a reload nor a query can reach
    // it. In the first case the table is not consulted: the fake fails before looking there.
    shell->answers = {{"daemon-reload", c.reload}, {"is-enabled", c.reload}};
    // set() itself expects success, so a schedule that nothing runs is still a valid answer, with
    // `enabled` false and the reason in `problem`.
    json answer = set(BackupSchedule::daily);
    EXPECT_EQ(answer["enabled"], false);
    ASSERT_TRUE(answer["problem"].is_string());
    EXPECT_NE(answer["problem"].get<std::string>().find(c.said), std::string::npos)
        << answer["problem"];
    EXPECT_TRUE(fs::exists(unit(kBackupTimerName)));
    // A later query reports the trouble again, so it is not told only once, when the schedule is
    // set.
    EXPECT_EQ(get()["enabled"], false);
    EXPECT_TRUE(get()["problem"].is_string());
  }
}

TEST_F(BackupScheduleTest, TheLastRunsRecordIsShownAndAnUnreadableOneIsNone) {
  // The values are in the order of the fields checked below: finish time, exit status 1, 40
  // completed and 2 failed of 42, and no problem text.
  const LastRun run{1767225600000, 1, 40, 2, 42, ""};
  ASSERT_TRUE(write_last_run(paths, run).ok());
  EXPECT_EQ(read_last_run(paths), run);
  struct stat info {};
  ASSERT_EQ(::stat(last_run_file(paths).c_str(), &info), 0);
  // The mask leaves only the permission bits, which must let the owner read and write and nobody
  // else do either.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(get()["lastRun"], (json{{"finishedAt", 1767225600000},
                                    {"exitStatus", 1},
                                    {"completed", 40},
                                    {"failed", 2},
                                    {"total", 42},
                                    {"problem", ""}}));
  // An empty file, cut JSON, the wrong kind of value, a record lacking fields, and one that has
  // them all but with a negative exit status: each reads as no record, not as an error.
  for (const char* text : {"", "{", "[]", "{\"finished_at_ms\": 1}",
                           "{\"finished_at_ms\":1,\"exit_status\":-1,\"completed\":0,"
                           "\"failed\":0,\"total\":0,\"problem\":\"\"}"}) {
    sandbox.write_file(".orvelle-downloader/last-backup.json", text);
    EXPECT_EQ(read_last_run(paths), std::nullopt) << text;
    EXPECT_EQ(get()["lastRun"], nullptr) << text;
  }
}

// systemd itself reads the units: the quoting of a program path with a
// space, "%", "$" and UTF-8, the timer naming the service. As root in a container there is no user
// manager; --user then needs only a runtime folder of its own.
TEST_F(BackupScheduleTest, TheUnitsPassSystemdAnalyzeVerify) {
  const fs::path folder = sandbox.path("my apps/100% $HOME caf\xc3\xa9");
  fs::create_directories(folder);
  const fs::path program = folder / "orvelle-media-downloader";
  // The verification looks for the program that ExecStart names, so a real executable has to stand
  // at the awkward path.
  fs::copy_file("/bin/true", program);
  const fs::path runtime = sandbox.path("runtime");
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  for (BackupSchedule schedule : {BackupSchedule::daily, BackupSchedule::weekly}) {
    SCOPED_TRACE(schedule_name(schedule));
    // Writes the units directly, without systemctl, so this test needs no running user manager.
    ASSERT_TRUE(write_backup_units(paths, schedule, program.string()).ok());
    // The qualified name switches off virtual dispatch and calls Shell's own run_program, so this
    // starts a real process. The variables are set through env, for that process alone.
    Result<ProgramRun> verify = test::FakeShell().Shell::run_program(
        {"env", "XDG_RUNTIME_DIR=" + runtime.string(),
         "XDG_CONFIG_HOME=" + (sandbox.home() / ".config").string(), "systemd-analyze", "verify",
         "--user", "--man=no", unit(kBackupTimerName).string(), unit(kBackupServiceName).string()});
    ASSERT_TRUE(verify.ok()) << verify.error();
    EXPECT_EQ(verify->exit_status, 0) << verify->output;
    // The output must be empty as well, since systemd-analyze can print a warning and still exit
    // with 0.
    EXPECT_EQ(verify->output, "");
  }
  // The check is real: a program that is not there fails it.
  fs::remove(program);
  Result<ProgramRun> missing = test::FakeShell().Shell::run_program(
      {"env", "XDG_RUNTIME_DIR=" + runtime.string(), "systemd-analyze", "verify", "--user",
       "--man=no", unit(kBackupServiceName).string()});
  ASSERT_TRUE(missing.ok());
  EXPECT_NE(missing->exit_status, 0);
}

}  // namespace
}  // namespace orv
