// What a crash soak runs: its size and seed (from the environment, so the long
// form and a failing seed can be replayed), the files of its job as the
// stand-in serves them, and the faults scripted on them.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model/service_settings.h"
#include "standin/standin.h"

namespace orv::test {

struct SoakConfig {
  std::uint64_t files = 40;  // per studio
  int kills = 5;             // per studio
  std::uint64_t seed = 20261215;
  std::uint64_t max_bytes = 20 * 1024 * 1024;  // largest media file
  std::uint64_t limit_mbps = 40;               // keeps transfers long enough to kill
  std::uint64_t lanes = 4;                     // transfers at once, so a kill cuts several
  bool faults = true;                          // random faults on a third of the files
};

// The defaults, overridden by ORV_SOAK_FILES, ORV_SOAK_KILLS, ORV_SOAK_SEED,
// ORV_SOAK_MAX_BYTES, ORV_SOAK_MBPS, ORV_SOAK_LANES and ORV_SOAK_FAULTS (0:
// none, to measure what the kills alone cost).
SoakConfig soak_config();

// The stand-in's options for a soak: both synthetic studios hold `files`.
standin::Options soak_standin_options(const SoakConfig& config);

// One file of the job: where it must end up and where the stand-in serves it.
struct SoakFile {
  std::string final_path;
  std::string host;
  std::string path;
  bool keyed = false;
};

// The job's files under `root` (as start_download builds them), with the URL
// of each keyed file asked for once; nullopt when the catalog fails.
std::optional<std::vector<SoakFile>> soak_files(const ServiceSettings& settings,
                                                const std::string& session, std::uint64_t studio,
                                                const std::string& root);

// Scripts a random fault on about a third of the files. Each file gets at most
// one, failing at most two attempts, so no file runs out of its three.
int script_faults(standin::Server& server, const std::vector<SoakFile>& files,
                  std::mt19937_64& random);

}  // namespace orv::test
