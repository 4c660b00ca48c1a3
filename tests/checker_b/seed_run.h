// One seed of the whole-job checker: a random studio served by its own
// stand-in, jobs run through orvelle-core-host with faults and kills, and
// after each a check of the disk and the queue against the checker's model.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "checker_b/check_config.h"
#include "checker_b/disk_check.h"
#include "checker_b/host_home.h"
#include "checker_b/studio_model.h"
#include "checker_b/version_book.h"
#include "standin/standin.h"

namespace orv::check {

struct SeedOutcome {
  Findings findings;
  std::string story;  // what the seed ran, for a failure's report
};

// `disk_folder` holds the homes (on the disk); `download_folder` the
// download folder and the files around it (on the file system checked).
SeedOutcome run_seed(std::uint64_t seed, FileSystem fs, const std::filesystem::path& disk_folder,
                     const std::filesystem::path& download_folder);

// The steps the kinds of run share.
class SeedRun {
 public:
  SeedRun(std::uint64_t seed, const std::filesystem::path& disk_folder,
          const std::filesystem::path& download_folder);

  // A job or more in one home, the catalog changing between them.
  void run_jobs();
  // Two homes downloading the studio into one folder at once.
  void run_two_homes();
  // A file that fails for good, then cancel, Retry Failed, close, reopen.
  void run_failing_file();

  SeedOutcome outcome();

 private:
  bool ok() const { return findings_.empty(); }
  void note(const std::string& what) { story_ += (story_.empty() ? "" : ", ") + what; }
  bool require(const Status& status, const std::string& doing);
  // Before the homes are made: their hosts read the setting at start.
  void choose_journal(int percent);
  std::unique_ptr<HostHome> make_home(const std::string& name);

  void place_files_of_the_user();
  // Defines the studio as the model has it now; entries_ follow.
  void serve_catalog();
  void note_versions();
  // Random faults on a third of the files, none on `spared`.
  int script_faults(const std::string& spared = "");
  void start_job(HostHome& home, bool first);
  // `others`: whether hosts of other homes go on meanwhile.
  void kill_and_resume(HostHome& home, bool at_once, Hosts others = Hosts::stopped);
  bool watch_until_idle(HostHome& a, HostHome& b);
  void revise_while_down();
  bool finish_job(HostHome& home, const std::string& what);
  bool close_and_reopen(HostHome& home, bool clean);
  // The files of the entries (by label); they are kept from now on.
  std::map<std::string, std::filesystem::path> check_job(int job);
  void refuse_for_good(const Entry& victim, bool slow);
  bool expect_failed(HostHome& home, std::uint64_t failing, const std::string& when);
  void check_counts(HostHome& home, const std::map<std::string, std::filesystem::path>& files,
                    std::uint64_t failed);

  std::mt19937_64 random_;
  std::filesystem::path disk_folder_;
  std::filesystem::path root_;  // the download folder
  std::unique_ptr<standin::Server> server_;
  ServiceSettings settings_;
  StudioModel model_;
  std::vector<Entry> entries_;
  VersionBook book_;
  std::vector<KeptFile> kept_;
  std::vector<std::unique_ptr<HostHome>> homes_;
  std::uint64_t limit_mbps_ = 0;
  Findings findings_;
  std::vector<std::string> sanitizer_reports_;  // of every host, killed or closed
  std::string story_;
};

}  // namespace orv::check
