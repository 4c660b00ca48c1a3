#include "net/curl_handle_pool.h"

#include <algorithm>
#include <mutex>
#include <optional>

namespace orv {
namespace {

using Clock = std::chrono::steady_clock;

// Idle handles kept at most: more than the transfers that run at once, so a
// burst of requests finds its connections again.
constexpr std::size_t kMaxIdleHandles = 16;
// Connections one handle's cache keeps: the API host, the storage host and a
// studio's public host fit; libcurl closes the oldest beyond this.
constexpr long kMaxConnectionsPerHandle = 4;
constexpr auto kMaxIdle = std::chrono::seconds(kKeptConnectionSeconds);

}  // namespace

KeptHandle::KeptHandle() : multi_(curl_multi_init()) {
  if (multi_ != nullptr) curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, kMaxConnectionsPerHandle);
}

// The easy handle is never left in its multi handle between requests, so the
// multi handle goes first and closes the kept connections.
KeptHandle::~KeptHandle() {
  if (multi_ != nullptr) curl_multi_cleanup(multi_);
}

class HandlePool {
 public:
  std::unique_ptr<KeptHandle> take(const ConnectionProfile& profile, const std::string& origin);
  void put(std::unique_ptr<KeptHandle> handle, const std::string& origin);

 private:
  using Handles = std::vector<std::unique_ptr<KeptHandle>>;

  // Moves out the handles idle too long or beyond the cap, for the caller to
  // destroy once the lock is released (closing connections takes a while).
  Handles take_stale(Clock::time_point now);
  std::optional<std::size_t> best_for(const ConnectionProfile& profile,
                                      const std::string& origin) const;

  std::mutex mutex_;
  Handles idle_;  // the most recently returned last
};

HandlePool::Handles HandlePool::take_stale(Clock::time_point now) {
  Handles stale;
  for (auto& handle : idle_) {
    if (now - handle->idle_since_ >= kMaxIdle) stale.push_back(std::move(handle));
  }
  std::erase(idle_, nullptr);
  while (idle_.size() > kMaxIdleHandles) {
    stale.push_back(std::move(idle_.front()));
    idle_.erase(idle_.begin());
  }
  return stale;
}

// Among the handles of `profile`: the one whose latest requests went to
// `origin` most recently, the latest returned on a tie; the latest returned
// when none did.
std::optional<std::size_t> HandlePool::best_for(const ConnectionProfile& profile,
                                                const std::string& origin) const {
  std::optional<std::size_t> best;
  std::size_t best_rank = kMaxConnectionsPerHandle + 1;
  for (std::size_t i = idle_.size(); i-- > 0;) {
    if (!(idle_[i]->profile_ == profile)) continue;
    const auto& origins = idle_[i]->origins_;
    const auto rank = static_cast<std::size_t>(std::find(origins.begin(), origins.end(), origin) -
                                               origins.begin());
    if (rank < best_rank) {
      best = i;
      best_rank = rank;
    }
  }
  return best;
}

std::unique_ptr<KeptHandle> HandlePool::take(const ConnectionProfile& profile,
                                             const std::string& origin) {
  std::unique_ptr<KeptHandle> handle;
  Handles stale;
  {
    std::lock_guard lock(mutex_);
    stale = take_stale(Clock::now());
    if (std::optional<std::size_t> best = best_for(profile, origin)) {
      handle = std::move(idle_[*best]);
      idle_.erase(idle_.begin() + static_cast<std::ptrdiff_t>(*best));
    }
  }
  if (!handle) {
    handle = std::make_unique<KeptHandle>();
    handle->profile_ = profile;
  }
  if (!handle->usable()) return nullptr;
  handle->easy().reset();
  return handle;
}

void HandlePool::put(std::unique_ptr<KeptHandle> handle, const std::string& origin) {
  auto& origins = handle->origins_;
  std::erase(origins, origin);
  origins.insert(origins.begin(), origin);
  if (origins.size() > static_cast<std::size_t>(kMaxConnectionsPerHandle)) {
    origins.resize(kMaxConnectionsPerHandle);
  }
  const Clock::time_point now = Clock::now();
  handle->idle_since_ = now;
  Handles stale;
  std::lock_guard lock(mutex_);
  idle_.push_back(std::move(handle));
  stale = take_stale(now);
}

namespace {

// Never destroyed: handles may be in use until the process ends, and OpenSSL
// may already be shut down when static destructors run.
HandlePool& pool() {
  static auto* shared = new HandlePool();
  return *shared;
}

}  // namespace

std::unique_ptr<KeptHandle> borrow_handle(const ConnectionProfile& profile,
                                          const std::string& origin) {
  return pool().take(profile, origin);
}

void return_handle(std::unique_ptr<KeptHandle> handle, const std::string& origin) {
  if (handle) pool().put(std::move(handle), origin);
}

}  // namespace orv
