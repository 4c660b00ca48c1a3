/*
 * Runs download items through the real queue processor and times them. Engine builds the runtime
 * and context and signs in, run_job then fills the shared download area, starts the processor and
 * polls that same area until it drains. Setup failures end the process, while failed downloads are
 * printed and reported through `ok`.
 */
#include "engine_harness.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>

#include "auth/auth_view.h"
#include "auth/session.h"
#include "download/queue_processor.h"
#include "service/sign_in.h"

namespace orv::bench {
namespace {

class NullShell : public Shell {
 public:
  void emit(std::string_view, const JsonText&) override {}
  // Answers at once with no folder, so a caller waiting on `done` is not left hanging.
  void pick_folder(const std::string&, std::function<void(FolderAnswer)> done) override {
    done(std::optional<std::string>{});
  }
  std::optional<std::string> open_url(const std::string&) override { return std::nullopt; }
  std::optional<std::string> open_folder(const std::string&) override { return std::nullopt; }
};

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(1);
}

ServiceSettings load_settings(const std::string& file) {
  auto settings = load_service_settings_file(file, build_service_settings());
  if (!settings) die(settings.error());
  return *settings;
}

// Wraps text as one POSIX shell word. A single quote cannot be escaped inside single quotes, so
// each one closes the word, adds an escaped quote and reopens it: a'b becomes 'a'\''b'.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The context keeps a pointer to `runtime_`, which is declared first in the class and so is built
// before it and destroyed after it.
Engine::Engine(const std::string& settings_file)
    : runtime_(4),
      ctx_{make_app_state(), std::make_shared<NullShell>(), &runtime_,
           std::make_shared<const ServiceSettings>(load_settings(settings_file)),
           std::make_shared<const CorePaths>(resolve_core_paths())} {
  auto login = auth_login(ctx_, "demo@orvelle.test", "orvelle-demo");
  if (!login || !get_session_id(*ctx_.state)) die("sign-in failed");
}

Engine::~Engine() {
  runtime_.shutdown();
}

std::string Engine::session() const {
  return get_session_id(*ctx_.state).value_or("");
}

double Engine::run_job(std::vector<DownloadItem> items, std::uint64_t studio,
                       std::uint64_t limit_mbps, bool& ok) {
  const Clock::time_point start = Clock::now();
  ctx_.state->download_area.with([&](DownloadManagerState& area) {
    area.studio_id = studio;
    area.bandwidth_limit = limit_mbps;
    for (DownloadItem& item : items) {
      // The size must be read before the item is moved into the queue on the next line.
      area.total_bytes += item.size;
      area.queue.push_back(std::move(item));
    }
  });
  spawn_queue_processor(ctx_);
  // Polling every millisecond costs nothing measurable against the job.
  while (!ctx_.state->download_area.with(
      [](const DownloadManagerState& area) { return area.queue.empty() && area.active.empty(); })) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Empty lists do not prove that the tasks have returned, so the measured time also covers their
  // ending.
  runtime_.wait_idle();
  const double seconds = seconds_since(start);
  ok = ctx_.state->download_area.with([](const DownloadManagerState& area) {
    for (const DownloadItem& item : area.failed) {
      std::fprintf(stderr, "failed: %s: %s\n", item.id.c_str(), item.error.value_or("").c_str());
    }
    return area.failed.empty();
  });
  return seconds;
}

DownloadItem make_item(const std::string& id, const std::string& folder,
                       const std::string& filename, std::uint64_t size, const std::string& url,
                       const std::string& key) {
  DownloadItem item;
  item.id = "1-" + id;
  item.catalog_id = id;
  item.batch_id = "1";
  // An empty URL or key leaves its optional unset rather than holding an empty string.
  if (!url.empty()) item.url = url;
  if (!key.empty()) item.key = key;
  item.filename = filename;
  item.path = folder;
  item.size = size;
  return item;
}

std::string curl_base(const ServiceSettings& settings) {
  std::string command = "curl -sS --fail --http1.1";
  if (!settings.ca_file.empty()) command += " --cacert " + quoted(settings.ca_file);
  // In curl's HOST1:PORT1:HOST2:PORT2 form, an empty first pair matches every request, so
  // localhost:8443 becomes ::localhost:8443 and redirects all connections there.
  if (!settings.connect_to.empty())
    command += " --connect-to " + quoted("::" + settings.connect_to);
  return command;
}

}  // namespace orv::bench
