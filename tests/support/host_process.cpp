/*
 * Runs the host once over a fixed list of input lines, on top of HostSession, and gathers what it
 * printed into a HostRun. The output is read only after finish, which has joined the reader
 * threads, so nothing can still be on its way.
 */
#include "support/host_process.h"

#include <chrono>

#include "support/host_session.h"
#include "support/sandbox.h"

namespace orv::test {

nlohmann::json host_settings_file(const ServiceSettings& settings) {
  return {{"ca_file", settings.ca_file},
          {"connect_to", settings.connect_to},
          {"read_timeout_ms", settings.read_timeout_ms},
          {"retry_delay_ms", settings.retry_delay_ms},
          {"keepalive_period_ms", settings.keepalive_period_ms},
          {"service_wait_first_ms", settings.service_wait_first_ms},
          {"service_wait_max_ms", settings.service_wait_max_ms},
          {"state_journal_threshold_bytes", settings.state_journal_threshold_bytes}};
}

namespace fs = std::filesystem;

nlohmann::json HostRun::answer(int id) const {
  // Output that was not JSON is kept as a discarded value, which is no object and is passed over.
  for (const auto& line : lines) {
    if (line.is_object() && line.contains("id") && line["id"] == id) return line;
  }
  return nullptr;
}

HostRun run_host(const fs::path& home, const nlohmann::json& settings,
                 const std::vector<std::string>& input) {
  HostSession host(home, settings);
  std::size_t requests = 0;
  for (const std::string& line : input) {
    // A blank line is sent but not counted: three lines with one blank make the wait below look
    // for two answers.
    const bool blank = line.find_first_not_of(" \t\r") == std::string::npos;
    if (host.send_line(line) && !blank) ++requests;
  }
  // The host abandons what still runs when its input ends: the input stays
  // open until every request has its answer, or the host has exited.
  wait_for([&] { return host.answers() >= requests || host.exit_status({}).has_value(); },
           std::chrono::seconds(60));
  host.finish();
  HostRun run;
  // A host ended by a signal has no exit status, which leaves -1.
  run.exit_code = host.exit_status({}).value_or(-1);
  run.raw = host.output();
  for (const std::string& line : run.raw) {
    // Parsing without exceptions adds an entry even for a bad line, so lines and raw keep the same
    // indexes.
    run.lines.push_back(nlohmann::json::parse(line, nullptr, false));
  }
  return run;
}

}  // namespace orv::test
