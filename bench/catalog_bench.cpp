// Fetches a large catalog from the stand-in, reads it and builds the download
// list, and reports wall time and peak memory. Also saves the raw body so a
// peer parser can read the same bytes (see bench/README.md), and prints a
// digest of the built list so a change to the reader or the builder can be
// checked to produce the same names and URLs byte for byte.
//
//   orv-bench-catalog SETTINGS.json STUDIO_ID BODY_OUT
#include <openssl/evp.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "auth/auth_view.h"
#include "catalog/media_list.h"
#include "net/http_client.h"
#include "service/catalog_fetch.h"
#include "auth/session.h"
#include "service/sign_in.h"

namespace {

using Clock = std::chrono::steady_clock;

class NullShell : public orv::Shell {
 public:
  void emit(std::string_view, const orv::JsonText&) override {}
  void pick_folder(const std::string&, std::function<void(FolderAnswer)> done) override {
    done(std::optional<std::string>{});
  }
  std::optional<std::string> open_url(const std::string&) override { return std::nullopt; }
  std::optional<std::string> open_folder(const std::string&) override { return std::nullopt; }
};

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Streams the body straight into `path`, so saving it costs no memory that
// would show in the peak below. It also makes the stand-in build its catalog
// text before the measurement, which then sees only transfer, read and build.
bool save_body(const orv::ServiceSettings& settings, const std::string& session,
               std::uint64_t studio, const char* path, std::size_t& bytes) {
  std::ofstream out(path, std::ios::binary);
  orv::HttpRequest request;
  request.url = settings.api_base_url + "/app/download/catalog";
  request.headers = {{"X-BRX-SESSION", session}};
  request.query = {{"studioId", std::to_string(studio)}};
  orv::StreamHandler handler;
  handler.on_block = [&](std::string_view block) {
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
    bytes += block.size();
    return static_cast<bool>(out);
  };
  handler.block_bytes = 1 << 20;
  orv::StreamEnd end = orv::http_client(settings).stream(request, handler);
  return end.how == orv::StreamEnd::How::completed && end.head && end.head->success() && out;
}

// SHA-256 over every field of every item, each field closed by a byte that
// also tells an absent optional from an empty one.
std::string list_digest(const std::vector<orv::MediaItem>& items) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  auto add = [&](std::string_view text, char end) {
    EVP_DigestUpdate(ctx.get(), text.data(), text.size());
    EVP_DigestUpdate(ctx.get(), &end, 1);
  };
  for (const orv::MediaItem& item : items) {
    add(item.id, '\0');
    add(item.filename, '\0');
    add(item.path, '\0');
    add(item.url ? *item.url : "", item.url ? '\1' : '\2');
    add(item.key ? *item.key : "", item.key ? '\1' : '\2');
    add(std::to_string(item.size), '\n');
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &length);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    static constexpr char kHex[] = "0123456789abcdef";
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0x0F]);
  }
  return hex;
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
                  std::make_shared<const ServiceSettings>(*settings),
                  std::make_shared<const CorePaths>(resolve_core_paths())};
  auto login = auth_login(ctx, "demo@orvelle.test", "orvelle-demo");
  auto session = get_session_id(*ctx.state);
  if (!login || !session) {
    std::fprintf(stderr, "sign-in failed\n");
    return 1;
  }
  const std::uint64_t studio = std::stoull(argv[2]);

  std::size_t body_bytes = 0;
  auto transfer_start = Clock::now();
  if (!save_body(*settings, *session, studio, argv[3], body_bytes)) {
    std::fprintf(stderr, "could not save the catalog body\n");
    return 1;
  }
  const double transfer_seconds = seconds_since(transfer_start);  // includes the stand-in's warm-up
  const long rss_before = peak_rss_kib();

  auto start = Clock::now();
  auto catalog = fetch_download_catalog(*settings, *session, studio);
  if (!catalog) {
    std::fprintf(stderr, "%s\n", catalog.error().c_str());
    return 1;
  }
  const double fetch_seconds = seconds_since(start);
  const long rss_fetched = peak_rss_kib();
  auto items = build_media_list_from_catalog(*catalog, DownloadOptions{}, *settings);
  const double seconds = seconds_since(start);
  const long rss_peak = peak_rss_kib();

  std::printf(
      "items=%zu body_bytes=%zu seconds=%.3f (fetch+read %.3f) peak_rss_kib=%ld "
      "(after fetch+read %ld, before %ld) first_transfer=%.3f list_sha256=%s\n",
      items.size(), body_bytes, seconds, fetch_seconds, rss_peak, rss_fetched, rss_before,
      transfer_seconds, list_digest(items).c_str());
  runtime.shutdown();
  return 0;
}
