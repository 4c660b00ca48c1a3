// What the command-line tests share: the stand-in with short engine timings
// in a settings file the app reads (--settings), and a session signed in as
// the page would leave it.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "integration/download_fixture.h"

namespace orv::test {

class CliTest : public DownloadTest {
 protected:
  // The service settings with short retry, keep-alive and read timings.
  nlohmann::json fast_settings() const;
  // Writes `content` to `name` in the sandbox; returns its path.
  std::string write_settings(const nlohmann::json& content,
                             const std::string& name = "cli-settings.json") const;
  // Signs in through the host, leaving the credential file in HOME; `more`
  // are request lines run after it (ids from 2).
  void sign_in(const std::string& email, const std::string& password,
               const std::vector<std::string>& more = {});
  void sign_in_as_demo();
};

}  // namespace orv::test
