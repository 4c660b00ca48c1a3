// Every host, key and domain the core talks to, plus transport overrides that
// only tests and the demo use. The values come from the build (CMake cache
// variables); the headless host may override them from a settings file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orv {

struct ServiceSettings {
  std::string auth_base_url;        // "https://auth.example", no trailing "/"
  std::string api_base_url;         // "https://api.example"
  std::string storage_host;         // host name only
  std::string public_domain;        // a studio's public host is "<url>.<public_domain>"
  std::string app_key;              // sent as "X-BRX-APP-KEY" on sign-in
  std::string client_token;         // ends the User-Agent
  std::string storage_signing_key;  // signs artwork URLs
  std::string update_server;        // host of the update server
  std::string program_key;          // this program's key on the update server

  std::string ca_file;     // extra CA (PEM) to trust; empty: the system store only
  std::string connect_to;  // "127.0.0.1:8443": every connection goes there; empty: none
  long read_timeout_ms = 60000;
  // Timings of the download engine; only tests shorten them.
  long retry_delay_ms = 2000;        // a retry waits retries x this
  long keepalive_period_ms = 10000;  // the storage keep-alive's period
  // While no server can be reached the queue waits, first this long, then
  // twice as long each time up to the cap.
  long service_wait_first_ms = 2000;
  long service_wait_max_ms = 60000;
  // The longest wait a server's Retry-After is granted before its host is
  // asked again.
  long max_retry_after_ms = 3600000;
  // How long a start waits for a copy that is closing to let go of the state
  // folder before it gives up (see runtime/instance_lock.h).
  long instance_lock_wait_ms = 5000;
  // A state file larger than this is followed by a journal of completions
  // instead of being rewritten after each; tests lower it to use the journal
  // with small queues.
  std::uint64_t state_journal_threshold_bytes = 1ull << 20;
  // Memory bounds on answers read whole: a service that never ends its body
  // must not take the process down. Catalogs of the largest studios run to
  // tens of megabytes; every other answer is a few kilobytes.
  std::uint64_t max_answer_bytes = 16ull << 20;
  std::uint64_t max_catalog_bytes = 1ull << 30;

  std::string user_agent() const;
};

// The build's own values.
ServiceSettings build_service_settings();

// Overrides `base` with the keys present in a JSON settings file (the keys are
// the field names above). Unknown keys are ignored; a wrong type fails.
Result<ServiceSettings> load_service_settings_file(const std::string& path, ServiceSettings base);
Result<ServiceSettings> parse_service_settings(std::string_view text, ServiceSettings base);

}  // namespace orv
