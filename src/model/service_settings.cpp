/*
 * Fills a ServiceSettings from the build's constants and composes the User-Agent from it; fields
 * not assigned here keep their in-class defaults, such as retry_delay_ms at 2000.
 */
#include "model/service_settings.h"

#include "orv/build_settings.h"

namespace orv {

// Built anew on each call, so a client_token overridden by a settings file shows up here.
std::string ServiceSettings::user_agent() const {
  return "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
         "OrvelleDownloader/1.0.0 " +
         client_token;
}

ServiceSettings build_service_settings() {
  ServiceSettings s;
  s.auth_base_url = build::kAuthBaseUrl;
  s.api_base_url = build::kApiBaseUrl;
  s.storage_host = build::kStorageHost;
  s.public_domain = build::kPublicDomain;
  s.app_key = build::kAppKey;
  s.client_token = build::kClientToken;
  s.storage_signing_key = build::kStorageSigningKey;
  s.update_server = build::kUpdateServer;
  s.program_key = build::kProgramKey;
  s.ca_file = build::kCaFile;
  s.connect_to = build::kConnectTo;
  s.read_timeout_ms = build::kReadTimeoutMs;
  return s;
}

}  // namespace orv
