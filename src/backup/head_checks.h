// Asks the service, one HEAD a file, whether the files a verification found
// in the backup are still the ones downloaded. A few lanes (the queue's
// concurrency) share the client's kept connections; the work waiting for a
// lane is bounded, so a large studio's list is never held whole.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backup/verify_report.h"
#include "model/service_settings.h"

namespace orv {

struct HeadCheck {
  CheckedEntry entry;  // in the backup by size
  std::optional<std::string> url;
  std::optional<std::string> key;  // a stored file: its URL is asked for first
  std::string kept;                // the validator it was downloaded with
};

class HeadChecks {
 public:
  using Done = std::function<void(CheckedEntry&&)>;

  // `done` is called once a check, from the lanes' threads.
  HeadChecks(const ServiceSettings& settings, std::string session,
             std::optional<std::uint64_t> studio_id, std::size_t lanes, Done done);
  ~HeadChecks();
  HeadChecks(const HeadChecks&) = delete;
  HeadChecks& operator=(const HeadChecks&) = delete;

  // Waits while the lanes are that far behind.
  void add(HeadCheck check);
  // Waits for every check added.
  void finish();

 private:
  void lane();
  CheckedEntry check(HeadCheck&& check) const;

  const ServiceSettings& settings_;
  const std::string session_;
  const std::optional<std::uint64_t> studio_id_;
  const std::size_t capacity_;
  Done done_;
  std::mutex mutex_;
  std::condition_variable has_room_;
  std::condition_variable has_work_;
  std::deque<HeadCheck> waiting_;
  bool closing_ = false;
  std::vector<std::thread> lanes_;
};

}  // namespace orv
