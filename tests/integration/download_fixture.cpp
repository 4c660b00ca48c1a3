#include "integration/download_fixture.h"

#include <algorithm>

#include <filesystem>
#include <fstream>

#include "download/part_marks.h"
#include "download/queue_processor.h"
#include "service/catalog_fetch.h"
#include "service/url_request.h"

namespace orv::test {

standin::Fault fault(standin::Fault::Kind kind, int times, std::uint64_t bytes,
                     std::chrono::milliseconds delay, int status) {
  standin::Fault f;
  f.kind = kind;
  f.times = times;
  f.bytes = bytes;
  f.delay = delay;
  f.status = status;
  return f;
}

DownloadTest::DownloadTest() {
  // Only the core's context gets the short timings; `settings` itself is unchanged and still
  // serves the fixture's own requests. Tests lean on these numbers: a stall of 4000 ms outlasts
  // the 1500 ms read time-out.
  ServiceSettings fast = settings;
  fast.retry_delay_ms = 20;
  fast.keepalive_period_ms = 100;
  fast.read_timeout_ms = 1500;
  core.ctx.settings = std::make_shared<const ServiceSettings>(fast);
  sign_in_as(standin::sample::kDemoEmail);
}

std::vector<MediaItem> DownloadTest::media_of(std::uint64_t studio) {
  auto session = server.session_for(standin::sample::kDemoEmail);
  auto catalog = fetch_download_catalog(settings, *session, studio);
  EXPECT_TRUE(catalog.ok()) << catalog.error();
  if (!catalog) return {};
  return build_media_list_from_catalog(*catalog, DownloadOptions{}, settings);
}

MediaItem DownloadTest::largest(std::uint64_t studio, bool by_key) {
  std::vector<MediaItem> media = media_of(studio);
  std::erase_if(media, [&](const MediaItem& m) { return m.key.has_value() != by_key; });
  EXPECT_FALSE(media.empty());
  // EXPECT_FALSE does not leave the function, so this return keeps max_element's end iterator from
  // being dereferenced.
  if (media.empty()) return {};
  return *std::max_element(media.begin(), media.end(),
                           [](const MediaItem& a, const MediaItem& b) { return a.size < b.size; });
}

DownloadItem DownloadTest::item_for(const MediaItem& media, const std::string& root) const {
  DownloadItem item;
  // Depends on the media alone: a test that queues the same media twice must give one item another
  // id.
  item.id = "1-" + media.id;
  item.catalog_id = media.id;
  item.batch_id = "1";
  item.key = media.key;
  item.url = media.url;
  item.filename = media.filename;
  item.path = root + "/" + media.path;
  item.size = media.size;
  return item;
}

void DownloadTest::run(std::vector<DownloadItem> items) {
  core.state().download_area.with([&](DownloadManagerState& area) {
    // The folder a job under root() leaves in the area, unless a test set its own.
    if (!area.download_path) area.download_path = root();
    for (DownloadItem& item : items) {
      area.total_bytes += item.size;
      area.queue.push_back(std::move(item));
    }
  });
  spawn_queue_processor(core.ctx);
}

std::string DownloadTest::url_of(const MediaItem& media) {
  // An item without a key needs no request. A key is exchanged under the area's current studio_id,
  // so a test with keyed items sets that first.
  if (!media.key) return media.url.value_or("");
  auto session = server.session_for(standin::sample::kDemoEmail);
  auto studio = core.state().download_area.with([](auto& area) { return area.studio_id; });
  auto url = request_download_url(settings, *session, studio, *media.key);
  EXPECT_TRUE(url.ok()) << url.error();
  return url ? *url : "";
}

std::string DownloadTest::path_of(const MediaItem& media) {
  return split_url(url_of(media)).second;
}

std::string DownloadTest::served_bytes(const MediaItem& media) {
  auto [host, path] = split_url(url_of(media));
  return server.expected_bytes(host, path);
}

void DownloadTest::leave_part_file(const DownloadItem& item, const std::string& bytes,
                                   std::optional<std::string> validator) {
  const std::string part = final_path(item) + ".part";
  std::filesystem::create_directories(item.path);
  std::ofstream(part) << bytes;
  const std::optional<FileIdentity> file = identity_of(part);
  ASSERT_TRUE(file.has_value());
  ASSERT_TRUE(write_part_mark(part, PartMark{item.filename + ".part", file->device, file->inode,
                                             file->born_ns, std::move(validator)}));
}

std::optional<std::string> DownloadTest::kept_validator(const DownloadItem& item) {
  const std::string part = final_path(item) + ".part";
  const std::optional<FileIdentity> file = identity_of(part);
  if (!file) return std::nullopt;
  const std::optional<PartMark> mark = read_part_mark(part, *file);
  return mark ? mark->validator : std::nullopt;
}

standin::Server::Validators DownloadTest::validators_of(const MediaItem& media) {
  auto [host, path] = split_url(url_of(media));
  return server.validators(host, path);
}

void DownloadTest::add_fault(const MediaItem& media, standin::Fault fault) {
  fault.path_prefix = path_of(media);
  server.add_fault(std::move(fault));
}

bool DownloadTest::wait_settled() {
  bool settled = wait_for([&] {
    return core.state().download_area.with(
        [](const DownloadManagerState& area) { return area.active.empty() && area.queue.empty(); });
  });
  // Empty lists do not mean that the runtime's tasks have ended, so this waits for them too before
  // a test reads files and events.
  core.ctx.runtime->wait_idle();
  return settled;
}

std::vector<FakeShell::Event> DownloadTest::events_named(const std::string& name) {
  std::vector<FakeShell::Event> out;
  for (auto& event : core.shell().events()) {
    if (event.name == name) out.push_back(event);
  }
  return out;
}

std::pair<std::string, std::string> split_url(const std::string& url) {
  const std::size_t host_start = url.find("://");
  if (host_start == std::string::npos) return {};
  const std::size_t path_start = url.find('/', host_start + 3);
  // With no slash after the host, path_start is npos and substr clamps the huge count to the rest
  // of the string.
  std::string host = url.substr(host_start + 3, path_start - host_start - 3);
  if (auto colon = host.find(':'); colon != std::string::npos) host.resize(colon);
  std::string path = path_start == std::string::npos ? "/" : url.substr(path_start);
  if (auto query = path.find('?'); query != std::string::npos) path.resize(query);
  return {host, path};
}

}  // namespace orv::test
