/*
 * Compares the latest published release with the running build, and opens its download. Both
 * functions request the release and then parse it, but they treat failure differently:
 * check_for_update hides a failed request behind "not available", while open_update_download
 * reports it. The second fetches the release anew and does not compare versions.
 */
#include "update/update_check.h"

#include "orv/build_settings.h"
#include "service/release_info.h"
#include "update/version.h"

namespace orv {

Result<JsonText> check_for_update(const ServiceSettings& settings) {
  const std::string current = build::kVersion;
  const auto not_available =
      JsonText::of(nlohmann::ordered_json{{"available", false}, {"currentVersion", current}});
  auto response = request_latest_release(settings);
  if (!response || !response->success()) return not_available;
  auto release = read_latest_release(response->body);
  if (!release) return fail("Parse failed: " + release.error());

  // An equal or older release is no update: running 1.0.10 with 1.0.9 published ends here.
  if (compare_versions(release->version, current) != VersionOrder::greater) return not_available;
  return JsonText::of(nlohmann::ordered_json{
      {"available", true},
      {"currentVersion", current},
      {"downloadUrl", release->file ? release_download_url(settings, *release->file) : ""},
      {"latestVersion", release->version},
      {"notes", release->notes}});
}

Result<JsonText> open_update_download(const CoreContext& ctx) {
  const ServiceSettings& settings = *ctx.settings;
  auto response = request_latest_release(settings);
  if (!response) return fail("Request failed: " + response.error());
  if (!response->success()) return fail("Could not fetch update info");
  auto release = read_latest_release(response->body);
  if (!release) return fail("Parse failed: " + release.error());
  if (!release->file) return fail("No download URL for this platform");
  // A value from open_url is the error text; an empty optional means it worked.
  if (auto error = ctx.shell->open_url(release_download_url(settings, *release->file))) {
    return fail("Failed to open URL: " + *error);
  }
  return JsonText{"true"};
}

}  // namespace orv
