/*
 * Prepares what a command-line test needs before the app runs: a settings file with short timings,
 * and a session signed in through the host with those same timings.
 */
#include "cli/cli_fixture.h"

#include <gtest/gtest.h>

#include <fstream>

#include "standin/sample.h"
#include "support/host_process.h"

namespace orv::test {

using nlohmann::json;

json CliTest::fast_settings() const {
  ServiceSettings fast = settings;
  fast.read_timeout_ms = 5000;
  fast.retry_delay_ms = 20;
  fast.keepalive_period_ms = 100;
  return host_settings_file(fast);
}

// The temporary stream is closed at the end of its statement, so the file is complete before its
// path is returned.
std::string CliTest::write_settings(const json& content, const std::string& name) const {
  const std::string file = sandbox.path(name).string();
  std::ofstream(file) << content.dump();
  return file;
}

void CliTest::sign_in(const std::string& email, const std::string& password,
                      const std::vector<std::string>& more) {
  std::vector<std::string> lines = {
      json{{"id", 1}, {"cmd", "auth_login"}, {"args", {{"email", email}, {"password", password}}}}
          .dump()};
  lines.insert(lines.end(), more.begin(), more.end());
  HostRun run = run_host(sandbox.home(), fast_settings(), lines);
  // `more` has already run in the same host when the login's answer is checked.
  ASSERT_EQ(run.answer(1)["ok"]["success"], true) << run.answer(1).dump();
}

void CliTest::sign_in_as_demo() {
  sign_in(standin::sample::kDemoEmail, standin::sample::kDemoPassword);
}

}  // namespace orv::test
