/*
 * Runs the host once, from start to end, through a shell command. Settings and input go into files
 * under the home directory, standard output is read until it closes, and each line is kept both
 * raw and parsed for answer to search.
 */
#include "support/host_process.h"

#include <sys/wait.h>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace orv::test {

nlohmann::json host_settings_file(const ServiceSettings& settings) {
  return {{"ca_file", settings.ca_file},
          {"connect_to", settings.connect_to},
          {"read_timeout_ms", settings.read_timeout_ms},
          {"retry_delay_ms", settings.retry_delay_ms},
          {"keepalive_period_ms", settings.keepalive_period_ms},
          {"state_journal_threshold_bytes", settings.state_journal_threshold_bytes}};
}

namespace fs = std::filesystem;

// The first match wins; the is_object check passes over lines that did not parse.
nlohmann::json HostRun::answer(int id) const {
  for (const auto& line : lines) {
    if (line.is_object() && line.contains("id") && line["id"] == id) return line;
  }
  return nullptr;
}

namespace {

// Inside single quotes only the quote itself needs care: it's becomes 'it'\''s', which closes,
// escapes and reopens.
std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace

HostRun run_host(const fs::path& home, const nlohmann::json& settings,
                 const std::vector<std::string>& input) {
  fs::path settings_file = home / "host-settings.json";
  fs::path input_file = home / "host-input.jsonl";
  std::ofstream(settings_file) << settings.dump();
  {
    // The inner scope closes the stream, so the whole input is on disk before the shell opens it.
    std::ofstream in(input_file);
    for (const auto& line : input) in << line << "\n";
  }
  const std::string host = std::string(ORV_TEST_BIN_DIR) + "/orvelle-core-host";
  const std::string command = "HOME=" + quote(home.string()) + " " + quote(host) + " " +
                              quote(settings_file.string()) + " < " + quote(input_file.string());
  HostRun run;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  int status = pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    run.raw.push_back(line);
    // With exceptions off, a malformed line becomes a discarded value instead of throwing, so raw
    // and lines keep matching indexes.
    run.lines.push_back(nlohmann::json::parse(line, nullptr, false));
  }
  return run;
}

}  // namespace orv::test
