// Shared pieces of the download engine's tests: a signed-in core against the
// stand-in with short engine timings, and items built from the sample studios.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalog/media_list.h"
#include "support/standin_fixture.h"

namespace orv::test {

class DownloadTest : public StandinTest {
 protected:
  DownloadTest();

  // The sample studio's download list, as a job would build it.
  std::vector<MediaItem> media_of(std::uint64_t studio);
  // The largest file of the studio fetched by URL (or by storage key).
  MediaItem largest(std::uint64_t studio, bool by_key = false);
  // The queue item a job would make of `media` under `root`.
  DownloadItem item_for(const MediaItem& media, const std::string& root) const;
  // Puts items straight into the queue and starts a processor; the area's
  // download folder is root() unless the test set one.
  void run(std::vector<DownloadItem> items);

  // The bytes the stand-in serves for an item (asking for the URL of a key).
  std::string served_bytes(const MediaItem& media);
  // The ETag and Last-Modified the stand-in now sends with the item's file.
  standin::Server::Validators validators_of(const MediaItem& media);
  // A fault on the item's own path.
  void add_fault(const MediaItem& media, standin::Fault fault);
  std::string path_of(const MediaItem& media);

  // Leaves a part file of `bytes` for `item` as an earlier attempt of this
  // core would: marked as its partial, with `validator` (nullopt: the answer
  // that started it had none).
  void leave_part_file(const DownloadItem& item, const std::string& bytes,
                       std::optional<std::string> validator);
  // The validator the mark of the item's part file keeps; nullopt when it has
  // no mark or the mark keeps none.
  std::optional<std::string> kept_validator(const DownloadItem& item);

  // Waits for nothing queued, in transfer, or waiting for a retry.
  bool wait_settled();
  std::vector<test::FakeShell::Event> events_named(const std::string& name);
  DownloadManagerState area() { return core.state().download_area.snapshot(); }

  std::string root() const { return sandbox.path("dl").string(); }
  static std::string final_path(const DownloadItem& item) {
    return item.path + "/" + item.filename;
  }

 private:
  std::string url_of(const MediaItem& media);
};

// A fault of `kind` for the next `times` requests it matches (0: every one).
standin::Fault fault(standin::Fault::Kind kind, int times, std::uint64_t bytes = 0,
                     std::chrono::milliseconds delay = {}, int status = 500);

// "https://host/path?query" as host and path.
std::pair<std::string, std::string> split_url(const std::string& url);

}  // namespace orv::test
