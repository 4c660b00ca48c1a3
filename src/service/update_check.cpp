/*
 * Asks the update server for the latest release, then either compares it with the running version
 * or opens its file for this platform. Both entry points send the same request and build the
 * address with platform_file and download_url, but they treat failure differently:
 * check_for_update answers "not available" when the request fails or gets no success status, while
 * open_update_download returns an error. Neither needs the other to have run, since the download
 * asks the server afresh.
 */
#include "service/update_check.h"

#include <cctype>
#include <chrono>

#include "json/json_reader.h"
#include "net/http_client.h"
#include "orv/build_settings.h"
#include "update/version.h"

namespace orv {

namespace {

constexpr std::chrono::seconds kUpdateTimeout{10};

HttpRequest latest_version_request(const ServiceSettings& settings) {
  HttpRequest request;
  request.url =
      "https://" + settings.update_server + "/api/programs/latest/" + settings.program_key;
  request.total_timeout = kUpdateTimeout;
  return request;
}

// The file name comes from the server: encode it as one path segment, so it
// can never point elsewhere on the server or change the URL's meaning.
std::string encode_segment(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type keeps bytes above 127 from turning negative, which std::isalnum does not
  // accept and the kHex index could not use.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      // The high four bits give the first digit and the low four the second: a slash, 0x2F,
      // becomes %2F and a space, 0x20, becomes %20.
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

// Each level's type is tested before it is entered, because get<std::string>() throws on any other
// type; a misfit at any level gives nullopt.
std::optional<std::string> platform_file(const nlohmann::json& answer) {
  if (!answer.is_object()) return std::nullopt;
  auto files = answer.find("files");
  if (files == answer.end() || !files->is_object()) return std::nullopt;
  auto file = files->find(platform_file_key());
  if (file == files->end() || !file->is_string()) return std::nullopt;
  return file->get<std::string>();
}

std::string download_url(const ServiceSettings& settings, const std::string& file) {
  return "https://" + settings.update_server + "/api/programs/download/" + settings.program_key +
         "/" + encode_segment(file);
}

// A member of another type counts as absent: "version": 5 gives the fallback.
std::string string_or(const nlohmann::json& answer, const char* key, const char* fallback) {
  if (answer.is_object()) {
    if (auto it = answer.find(key); it != answer.end() && it->is_string()) return *it;
  }
  return fallback;
}

}  // namespace

const char* platform_file_key() {
#if defined(__APPLE__)
  return "mac";
#elif defined(_WIN32)
  return "windows";
#else
  return "linux";
#endif
}

Result<JsonText> check_for_update(const ServiceSettings& settings) {
  const std::string current = build::kVersion;
  const auto not_available =
      JsonText::of(nlohmann::ordered_json{{"available", false}, {"currentVersion", current}});
  auto response = http_client(settings).send(latest_version_request(settings));
  if (!response || !response->success()) return not_available;
  auto answer = parse_json<nlohmann::json>(response->body);
  // Unlike a failed request, a success status with a body that is not JSON is reported as an
  // error.
  if (!answer) return fail("Parse failed: " + answer.error());

  // An answer without a version is read as 0.0.0, so it does not pass for a newer release.
  const std::string latest = string_or(*answer, "version", "0.0.0");
  // Strictly newer: with 1.4.0 running, a published 1.4.0 or 1.3.9 is not offered.
  if (compare_versions(latest, current) != VersionOrder::greater) return not_available;
  // A newer release with no file for this platform is still announced, with an empty
  // "downloadUrl".
  auto file = platform_file(*answer);
  return JsonText::of(
      nlohmann::ordered_json{{"available", true},
                             {"currentVersion", current},
                             {"downloadUrl", file ? download_url(settings, *file) : std::string()},
                             {"latestVersion", latest},
                             {"notes", string_or(*answer, "notes", "")}});
}

// Compares no versions: the latest file is opened even when that release is already running.
Result<JsonText> open_update_download(const CoreContext& ctx) {
  const ServiceSettings& settings = *ctx.settings;
  auto response = http_client(settings).send(latest_version_request(settings));
  if (!response) return fail("Request failed: " + response.error());
  if (!response->success()) return fail("Could not fetch update info");
  auto answer = parse_json<nlohmann::json>(response->body);
  if (!answer) return fail("Parse failed: " + answer.error());
  auto file = platform_file(*answer);
  if (!file) return fail("No download URL for this platform");
  if (auto error = ctx.shell->open_url(download_url(settings, *file))) {
    return fail("Failed to open URL: " + *error);
  }
  return JsonText{"true"};
}

}  // namespace orv
