// Fetches a large catalog from the stand-in, reads it and builds the download
// list, and reports wall time and peak memory. Also saves the raw body so a
// peer parser can read the same bytes (see bench/README.md).
//
//   orv-bench-catalog SETTINGS.json STUDIO_ID BODY_OUT
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>

#include "auth/auth_view.h"
#include "auth/sign_in.h"
#include "catalog/catalog_fetch.h"
#include "catalog/media_list.h"
#include "state/http_client.h"

namespace {

class NullShell : public orv::Shell {
 public:
  void emit(std::string_view, const orv::JsonText&) override {}
  void pick_folder(std::function<void(FolderAnswer)> done) override {
    done(std::optional<std::string>{});
  }
  std::optional<std::string> open_url(const std::string&) override { return std::nullopt; }
};

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orv;
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s SETTINGS.json STUDIO_ID BODY_OUT\n", argv[0]);
    return 2;
  }
  auto settings = load_service_settings_file(argv[1], build_service_settings());
  if (!settings) {
    std::fprintf(stderr, "%s\n", settings.error().c_str());
    return 2;
  }
  Runtime runtime(1);
  CoreContext ctx{make_app_state(), std::make_shared<NullShell>(), &runtime,
                  std::make_shared<const ServiceSettings>(*settings)};
  auto login = auth_login(ctx, "demo@orvelle.test", "orvelle-demo");
  auto session = get_session_id(*ctx.state);
  if (!login || !session) {
    std::fprintf(stderr, "sign-in failed\n");
    return 1;
  }
  const std::uint64_t studio = std::stoull(argv[2]);
  const long rss_before = peak_rss_kib();

  auto start = std::chrono::steady_clock::now();
  auto catalog = fetch_download_catalog(*settings, *session, studio);
  if (!catalog) {
    std::fprintf(stderr, "%s\n", catalog.error().c_str());
    return 1;
  }
  auto fetched = std::chrono::steady_clock::now();
  const long rss_fetched = peak_rss_kib();
  auto items = build_media_list_from_catalog(*catalog, DownloadOptions{}, *settings);
  double fetch_seconds = std::chrono::duration<double>(fetched - start).count();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long rss_peak = peak_rss_kib();

  // The same bytes for the peer, fetched outside the measurement.
  HttpRequest request;
  request.url = settings->api_base_url + "/app/download/catalog";
  request.headers = {{"X-BRX-SESSION", *session}};
  request.query = {{"studioId", std::to_string(studio)}};
  auto raw = http_client(*settings).send(request);
  if (raw) std::ofstream(argv[3], std::ios::binary) << raw->body;

  std::printf(
      "items=%zu body_bytes=%zu seconds=%.3f (fetch+read %.3f) peak_rss_kib=%ld "
      "(after fetch+read %ld, before %ld)\n",
      items.size(), raw ? raw->body.size() : 0, seconds, fetch_seconds, rss_peak, rss_fetched,
      rss_before);
  runtime.shutdown();
  return 0;
}
