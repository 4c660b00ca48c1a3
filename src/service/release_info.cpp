/*
 * Asks the update server for the latest release and reads the answer leniently. Both URLs come
 * from update_server_url, and the platform key chosen at compile time picks the file from the
 * answer. The body is parsed in a separate step from the request, so the caller can look at the
 * response in between.
 */
#include "service/release_info.h"

#include <chrono>

#include <nlohmann/json.hpp>

#include "json/json_reader.h"
#include "net/http_request_text.h"
#include "service/answer_fields.h"

namespace orv {

namespace {

constexpr std::chrono::seconds kUpdateTimeout{10};

std::string update_server_url(const ServiceSettings& settings, const std::string& path) {
  // The key follows path directly, so path has to end in a slash.
  return "https://" + settings.update_server + path + settings.program_key;
}

std::optional<std::string> platform_file(const nlohmann::json& answer) {
  if (!answer.is_object()) return std::nullopt;
  auto files = answer.find("files");
  if (files == answer.end()) return std::nullopt;
  // string_member also copes with a "files" that is not an object and gives nullopt.
  return string_member(*files, platform_file_key());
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

Result<HttpResponse> request_latest_release(const ServiceSettings& settings) {
  HttpRequest request;
  request.url = update_server_url(settings, "/api/programs/latest/");
  request.total_timeout = kUpdateTimeout;
  return http_client(settings).send(request);
}

Result<LatestRelease> read_latest_release(const std::string& body) {
  auto answer = parse_json<nlohmann::json>(body);
  if (!answer) return fail(answer.error());
  LatestRelease release;
  // A missing or non-text member leaves the struct's default in place. A body of [] is valid JSON,
  // so it succeeds with version "0.0.0", empty notes and no file.
  if (auto version = string_member(*answer, "version")) release.version = *version;
  if (auto notes = string_member(*answer, "notes")) release.notes = *notes;
  release.file = platform_file(*answer);
  return release;
}

std::string release_download_url(const ServiceSettings& settings, const std::string& file) {
  return update_server_url(settings, "/api/programs/download/") + "/" + percent_encode(file);
}

}  // namespace orv
