// A test with a temporary HOME, the stand-in service running in-process on a
// free loopback port, and a core whose settings point at it.
#pragma once

#include <memory>
#include <string>

#include "standin/sample.h"
#include "standin/standin.h"
#include "support/fake_shell.h"
#include "support/sandbox.h"

namespace orv::test {

// The stand-in's options matching the build's service settings.
standin::Options standin_options();

// Settings that reach `server` (its CA trusted, every connection to its port),
// with a read time-out short enough for tests.
ServiceSettings settings_for(const standin::Server& server);

class StandinTest : public SandboxTest {
 protected:
  StandinTest();

  // Makes the stand-in answer the next `times` requests under `path` (0: all)
  // with this status and body.
  void answer(const std::string& path, int status, const std::string& body,
              const std::string& type = "application/json", int times = 1);

  // Signs the core in as a sample account without the sign-in request.
  void sign_in_as(const std::string& email);

  standin::Server server{standin_options()};
  ServiceSettings settings = settings_for(server);
  TestCore core{paths, settings};
};

}  // namespace orv::test
