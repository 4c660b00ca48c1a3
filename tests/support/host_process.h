// Runs the built orvelle-core-host with the given input lines and HOME, and
// collects its output lines (tests only).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/service_settings.h"

namespace orv::test {

// The host's settings file for a test: the stand-in's CA and port and the
// engine timings of `settings` (the other keys keep the build's values).
nlohmann::json host_settings_file(const ServiceSettings& settings);

struct HostRun {
  int exit_code = -1;
  std::vector<std::string> raw;       // every output line as printed
  std::vector<nlohmann::json> lines;  // the same, parsed

  // The answer line with this id (null when there is none).
  nlohmann::json answer(int id) const;
};

// Writes `settings` to a file in `home`, runs the host once over `input`
// with HOME=`home`, ends the input once every request line is answered, and
// waits for the host to end.
HostRun run_host(const std::filesystem::path& home, const nlohmann::json& settings,
                 const std::vector<std::string>& input);

}  // namespace orv::test
