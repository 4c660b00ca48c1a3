/*
 * Turns environment variables into the list of seeds to run, the file systems to run them on and
 * the number of workers. Numbers that are unset, empty or malformed fall back to defaults, so a
 * plain run needs no setup. The reproduction line is written in the same variables, so
 * check_config reads back the seed and file system it names.
 */
#include "checker_b/check_config.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace orv::check {
namespace {

constexpr std::uint64_t kSuiteSeeds = 200;

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  // The whole text must be a number: "12x" stops at the x and gives the fallback, not 12.
  return *end == '\0' ? value : fallback;
}

std::string env_text(const char* name) {
  const char* text = std::getenv(name);
  return text == nullptr ? "" : text;
}

// The cores this process may run on (a CI runner's, not the machine's).
unsigned usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

// Seeds spend much of their time waiting on transfers, retries and
// restarts, so more run at once than there are cores.
unsigned default_workers() {
  // One core gives 4 workers, 6 cores give 12, and 32 cores are held to 16.
  return std::clamp(usable_cores() * 2, 4u, 16u);
}

}  // namespace

const char* name_of(FileSystem fs) {
  return fs == FileSystem::disk ? "disk" : "ramfs";
}

CheckConfig check_config() {
  CheckConfig config;
  const std::uint64_t one = env_number("ORV_CHECK_SEED", 0);
  // Seed 0 means no single seed was asked for. With one given, the loop below runs once and stores
  // that seed instead of its counter.
  const std::uint64_t count = one != 0 ? 1 : env_number("ORV_CHECK_SEEDS", kSuiteSeeds);
  const std::uint64_t repeat = std::max<std::uint64_t>(1, env_number("ORV_CHECK_REPEAT", 1));
  for (std::uint64_t seed = 1; seed <= count; ++seed) {
    // Repeats stand next to each other: 2 seeds repeated twice give 1, 1, 2, 2.
    for (std::uint64_t n = 0; n < repeat; ++n) config.seeds.push_back(one != 0 ? one : seed);
  }
  const std::string fs = env_text("ORV_CHECK_FS");
  config.disk = fs.empty() || fs == "disk";
  config.ramfs = fs.empty() || fs == "ramfs";
  config.workers = static_cast<unsigned>(env_number("ORV_CHECK_JOBS", default_workers()));
  config.workers = std::max(1u, config.workers);
  config.keep = env_number("ORV_CHECK_KEEP", 0) != 0;
  config.verbose = env_number("ORV_CHECK_VERBOSE", 0) != 0;
  return config;
}

std::string reproduction(std::uint64_t seed, FileSystem fs) {
  return "ORV_CHECK_SEED=" + std::to_string(seed) + " ORV_CHECK_FS=" + name_of(fs) + " " +
         ORV_TEST_BIN_DIR + "/orv_checker_b_tests";
}

}  // namespace orv::check
