/*
 * One mutex-guarded set of exact path strings, shared by the process, is the lock table: acquire
 * inserts a path, and the claim's destructor erases it and wakes the waiters.
 */
#include "download/path_claims.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unordered_set>

namespace orv {
namespace {

struct Claims {
  std::mutex mutex;
  std::condition_variable released;
  std::unordered_set<std::string> held;
};

Claims& claims() {
  static Claims instance;
  return instance;
}

constexpr std::chrono::milliseconds kGiveUpCheck{100};

}  // namespace

std::optional<FinalPathClaim> FinalPathClaim::acquire(const std::string& path,
                                                      const std::function<bool()>& give_up) {
  Claims& c = claims();
  std::unique_lock lock(c.mutex);
  while (c.held.contains(path)) {
    // give_up locks the download area; never hold the claims' lock across it.
    lock.unlock();
    if (give_up()) return std::nullopt;
    lock.lock();
    // Each timeout leads back to give_up, so a waiter can leave even if no release comes.
    c.released.wait_for(lock, kGiveUpCheck, [&] { return !c.held.contains(path); });
  }
  c.held.insert(path);
  return FinalPathClaim(path);
}

FinalPathClaim::FinalPathClaim(FinalPathClaim&& other) noexcept : path_(std::move(other.path_)) {
  // A moved-from optional still holds a value; without the reset the source's destructor would
  // free the path under its new owner.
  other.path_.reset();
}

FinalPathClaim::~FinalPathClaim() {
  if (!path_) return;
  Claims& c = claims();
  {
    std::lock_guard lock(c.mutex);
    c.held.erase(*path_);
  }
  c.released.notify_all();
}

}  // namespace orv
