// The headless host's settings file: each key present overrides the build's
// value of the field of the same name.
#include "json/json_reader.h"
#include "model/service_settings.h"
#include "runtime/file_io.h"

namespace orv {

// An absent key leaves its member as the caller filled it. A field added to ServiceSettings needs
// a line here too: without one its key counts as unknown and is ignored, so the setting has no
// effect and no error shows it.
void describe_json(JsonFields<ServiceSettings>& f) {
  f.defaulted("auth_base_url", &ServiceSettings::auth_base_url);
  f.defaulted("api_base_url", &ServiceSettings::api_base_url);
  f.defaulted("storage_host", &ServiceSettings::storage_host);
  f.defaulted("public_domain", &ServiceSettings::public_domain);
  f.defaulted("app_key", &ServiceSettings::app_key);
  f.defaulted("client_token", &ServiceSettings::client_token);
  f.defaulted("storage_signing_key", &ServiceSettings::storage_signing_key);
  f.defaulted("update_server", &ServiceSettings::update_server);
  f.defaulted("program_key", &ServiceSettings::program_key);
  f.defaulted("ca_file", &ServiceSettings::ca_file);
  f.defaulted("connect_to", &ServiceSettings::connect_to);
  // No ranges are stated here; configure_client later refuses a read_timeout_ms of zero or less.
  f.defaulted("read_timeout_ms", &ServiceSettings::read_timeout_ms);
  f.defaulted("retry_delay_ms", &ServiceSettings::retry_delay_ms);
  f.defaulted("keepalive_period_ms", &ServiceSettings::keepalive_period_ms);
  f.defaulted("service_wait_first_ms", &ServiceSettings::service_wait_first_ms);
  f.defaulted("service_wait_max_ms", &ServiceSettings::service_wait_max_ms);
  f.defaulted("max_retry_after_ms", &ServiceSettings::max_retry_after_ms);
  f.defaulted("instance_lock_wait_ms", &ServiceSettings::instance_lock_wait_ms);
  f.defaulted("state_journal_threshold_bytes", &ServiceSettings::state_journal_threshold_bytes);
  f.defaulted("max_answer_bytes", &ServiceSettings::max_answer_bytes);
  f.defaulted("max_catalog_bytes", &ServiceSettings::max_catalog_bytes);
}

// `base` is both the source of defaults and the target. With retry_delay_ms at 2000 and
// read_timeout_ms at 60000, a text holding only "retry_delay_ms": 50 changes the first and keeps
// the second. It is a by-value copy, so a failure midway leaves the caller's settings untouched.
Result<ServiceSettings> parse_service_settings(std::string_view text, ServiceSettings base) {
  if (Status read = parse_json_into(text, base); !read) return fail(read.error());
  return base;
}

// Both failures name the path but begin differently, which tells an unreadable file from one with
// bad contents.
Result<ServiceSettings> load_service_settings_file(const std::string& path, ServiceSettings base) {
  Result<std::string> text = read_whole_file(path);
  if (!text) return fail("Cannot read settings file " + path + ": " + text.error());
  Result<ServiceSettings> settings = parse_service_settings(*text, std::move(base));
  if (!settings) return fail("Invalid settings file " + path + ": " + settings.error());
  return settings;
}

}  // namespace orv
