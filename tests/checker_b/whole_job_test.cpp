// The whole-job checker: for every seed a random studio, jobs through the
// core host with faults, kills and a changing catalog, and a check of what
// is on disk against the checker's own model of the service. It runs with
// the download folder on the disk and on a ramfs (no user extended
// attributes). A failing seed prints the line that replays it; see
// tests/checker/README.md for the knobs.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "checker_b/check_config.h"
#include "checker_b/scratch_folder.h"
#include "checker_b/seed_run.h"

namespace orv::check {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFindingsShown = 12;

struct SeedResult {
  std::uint64_t seed = 0;
  SeedOutcome outcome;
};

// Runs every seed, `workers` at a time; each gets folders of its own,
// removed when it ends.
std::vector<SeedResult> run_seeds(const CheckConfig& config, FileSystem fs,
                                  const fs::path& disk_base, const fs::path& download_base) {
  std::vector<SeedResult> results(config.seeds.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < config.seeds.size(); i = next++) {
      const std::uint64_t seed = config.seeds[i];
      const std::string name = "seed-" + std::to_string(seed) + "-" + std::to_string(i);
      fs::create_directories(disk_base / name);
      fs::create_directories(download_base / name);
      results[i] = {seed, run_seed(seed, fs, disk_base / name, download_base / name)};
      if (config.keep) continue;
      std::error_code ignored;
      fs::remove_all(disk_base / name, ignored);
      fs::remove_all(download_base / name, ignored);
    }
  };
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < config.workers; ++w) threads.emplace_back(work);
  for (std::thread& t : threads) t.join();
  return results;
}

std::string report(const SeedResult& result, FileSystem fs) {
  std::string text = "seed " + std::to_string(result.seed) + " on " + name_of(fs) +
                     "; replay: " + reproduction(result.seed, fs) +
                     "\n  run: " + result.outcome.story;
  const auto& lines = result.outcome.findings.lines;
  for (std::size_t i = 0; i < lines.size() && i < kFindingsShown; ++i) text += "\n  - " + lines[i];
  if (lines.size() > kFindingsShown) {
    text += "\n  - and " + std::to_string(lines.size() - kFindingsShown) + " more";
  }
  return text;
}

class WholeJob : public ::testing::TestWithParam<FileSystem> {};

TEST_P(WholeJob, EverySeedEndsWithEveryFileWholeAndNothingElseTouched) {
  const CheckConfig config = check_config();
  const FileSystem fs = GetParam();
  if (!(fs == FileSystem::disk ? config.disk : config.ramfs)) {
    GTEST_SKIP() << "ORV_CHECK_FS names the other file system";
  }
  Result<ScratchFolder> disk = ScratchFolder::on_disk();
  ASSERT_TRUE(disk.ok()) << disk.error();
  if (config.keep) {
    disk->keep();
    std::cout << "[check] the seeds' folders stay in " << disk->path() << std::endl;
  }
  std::optional<ScratchFolder> ramfs;
  fs::path download_base = disk->path() / "downloads";
  if (fs == FileSystem::ramfs) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a ramfs needs root (CI runs as root)";
    Result<ScratchFolder> mounted = ScratchFolder::on_ramfs();
    ASSERT_TRUE(mounted.ok()) << mounted.error();
    ramfs.emplace(std::move(*mounted));
    download_base = ramfs->path();
    ASSERT_FALSE(keeps_user_attributes(download_base)) << "this ramfs keeps user attributes";
  } else if (!keeps_user_attributes(disk->path())) {
    std::cout << "[check] note: " << disk->path() << " keeps no user extended attributes"
              << std::endl;
  }

  const auto started = std::chrono::steady_clock::now();
  const std::vector<SeedResult> results = run_seeds(config, fs, disk->path(), download_base);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::size_t failed = 0;
  for (const SeedResult& result : results) {
    if (config.verbose) {
      std::cout << "[check] seed " << result.seed << " " << name_of(fs) << ": "
                << (result.outcome.findings.empty() ? "ok" : "FAILED") << "; "
                << result.outcome.story << std::endl;
    }
    if (result.outcome.findings.empty()) continue;
    ++failed;
    ADD_FAILURE() << report(result, fs);
  }
  std::cout << "[check] " << name_of(fs) << ": " << results.size() << " seeds in " << seconds
            << " s (" << results.size() / seconds << " seeds/s, " << config.workers << " at once), "
            << failed << " failed" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Checker, WholeJob, ::testing::Values(FileSystem::disk, FileSystem::ramfs),
                         [](const auto& info) { return std::string(name_of(info.param)); });

}  // namespace
}  // namespace orv::check
