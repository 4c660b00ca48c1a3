// What the download benchmarks share: a signed-in core against the stand-in
// run as a program, items put straight into the queue, and a job run to its
// end through the real queue processor and transfers.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "context/core_context.h"
#include "model/download_item.h"

namespace orv::bench {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start);

class Engine {
 public:
  // Loads the settings file and signs in as the demo account. Exits the
  // process with a message when either fails.
  explicit Engine(const std::string& settings_file);
  ~Engine();

  const CoreContext& ctx() const { return ctx_; }
  const ServiceSettings& settings() const { return *ctx_.settings; }
  std::string session() const;

  // Queues `items` for `studio` under the given bandwidth limit and waits
  // until nothing is queued or in transfer and every task has ended. Returns
  // the wall time; false in `ok` when an item failed.
  double run_job(std::vector<DownloadItem> items, std::uint64_t studio, std::uint64_t limit_mbps,
                 bool& ok);

 private:
  Runtime runtime_;
  CoreContext ctx_;
};

// A queue item fetched by URL (key empty) or by storage key.
DownloadItem make_item(const std::string& id, const std::string& folder,
                       const std::string& filename, std::uint64_t size, const std::string& url,
                       const std::string& key);

// The curl command line that reaches the stand-in as the settings do.
std::string curl_base(const ServiceSettings& settings);

}  // namespace orv::bench
