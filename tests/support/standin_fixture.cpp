/*
 * Joins the in-process service and the core under test: both take their domain and keys from
 * build_service_settings(), so they agree, and settings_for() then directs the core to the port
 * the server got. The fixture's members are built in the order server, settings, core, because
 * each needs the one before it.
 */
#include "support/standin_fixture.h"

namespace orv::test {

standin::Options standin_options() {
  const ServiceSettings build = build_service_settings();
  standin::Options options;
  options.cert_file = std::string(ORV_TEST_STANDIN_DIR) + "/server.pem";
  options.key_file = std::string(ORV_TEST_STANDIN_DIR) + "/server-key.pem";
  options.public_domain = build.public_domain;
  options.app_key = build.app_key;
  options.storage_signing_key = build.storage_signing_key;
  options.program_key = build.program_key;
  return options;
}

ServiceSettings settings_for(const standin::Server& server) {
  ServiceSettings settings = build_service_settings();
  settings.ca_file = std::string(ORV_TEST_STANDIN_DIR) + "/ca.pem";
  settings.connect_to = "127.0.0.1:" + std::to_string(server.port());
  settings.read_timeout_ms = 5000;
  return settings;
}

StandinTest::StandinTest() {
  if (!server.listening()) ADD_FAILURE() << "stand-in not listening: " << server.error();
}

void StandinTest::answer(const std::string& path, int status, const std::string& body,
                         const std::string& type, int times) {
  standin::Fault fault;
  fault.kind = standin::Fault::Kind::body;
  fault.path_prefix = path;
  fault.status = status;
  fault.body = body;
  fault.content_type = type;
  fault.times = times;
  server.add_fault(fault);
}

// Takes the session from the server itself, so both sides know it. A failed ASSERT leaves only
// this method; the calling test runs on, not signed in.
void StandinTest::sign_in_as(const std::string& email) {
  auto session = server.session_for(email);
  ASSERT_TRUE(session.has_value()) << email;
  core.state().auth.with([&](AuthState& auth) { auth.session_id = *session; });
}

}  // namespace orv::test
