#include "net/curl_tls_sessions.h"

#include <array>
#include <map>
#include <mutex>

namespace orv {
namespace {

// libcurl asks for a lock per kind of shared data.
std::array<std::mutex, CURL_LOCK_DATA_LAST> g_locks;

void lock(CURL*, curl_lock_data data, curl_lock_access, void*) {
  g_locks[static_cast<std::size_t>(data)].lock();
}

void unlock(CURL*, curl_lock_data data, void*) {
  g_locks[static_cast<std::size_t>(data)].unlock();
}

CURLSH* new_session_cache() {
  CURLSH* made = curl_share_init();
  if (made == nullptr) return made;
  const bool ok =
      curl_share_setopt(made, CURLSHOPT_LOCKFUNC, lock) == CURLSHE_OK &&
      curl_share_setopt(made, CURLSHOPT_UNLOCKFUNC, unlock) == CURLSHE_OK &&
      curl_share_setopt(made, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
  if (ok) return made;
  curl_share_cleanup(made);
  return nullptr;
}

// One cache per extra CA file, created once and never cleaned up: handles may
// use them until the process ends.
CURLSH* session_cache(const std::string& extra_ca_file) {
  static std::mutex mutex;
  static auto* caches = new std::map<std::string, CURLSH*>();
  std::lock_guard guard(mutex);
  auto it = caches->find(extra_ca_file);
  if (it != caches->end()) return it->second;
  CURLSH* made = new_session_cache();
  if (made != nullptr) caches->emplace(extra_ca_file, made);
  return made;
}

}  // namespace

CURLcode share_tls_sessions(CURL* handle, const std::string& extra_ca_file) {
  CURLSH* share = session_cache(extra_ca_file);
  if (share == nullptr) return CURLE_OK;  // a cache is an optimisation only
  return curl_easy_setopt(handle, CURLOPT_SHARE, share);
}

}  // namespace orv
