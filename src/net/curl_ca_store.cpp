#include "net/curl_ca_store.h"

#include <map>
#include <mutex>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace orv {
namespace {

struct SystemCaPaths {
  std::string file;
  std::string folder;
};

// Where this libcurl looks for the system's CAs by default.
SystemCaPaths system_ca_paths() {
  SystemCaPaths paths;
  CURL* probe = curl_easy_init();
  if (probe == nullptr) return paths;
  char* value = nullptr;
  if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &value) == CURLE_OK && value) paths.file = value;
  value = nullptr;
  if (curl_easy_getinfo(probe, CURLINFO_CAPATH, &value) == CURLE_OK && value) paths.folder = value;
  curl_easy_cleanup(probe);
  return paths;
}

void load_system_cas(X509_STORE* store) {
  const SystemCaPaths paths = system_ca_paths();
  if (paths.file.empty() && paths.folder.empty()) {
    X509_STORE_set_default_paths(store);
    return;
  }
  if (!paths.file.empty()) X509_STORE_load_file(store, paths.file.c_str());
  // The folder is looked up by subject hash only when the bundle lacks an issuer.
  if (!paths.folder.empty()) X509_STORE_load_path(store, paths.folder.c_str());
}

X509_STORE* build_store(const std::string& extra_ca_file) {
  X509_STORE* store = X509_STORE_new();
  if (store == nullptr) return nullptr;
  load_system_cas(store);
  // A file that cannot be read adds nothing; its hosts then fail verification.
  if (!extra_ca_file.empty()) X509_STORE_load_file(store, extra_ca_file.c_str());
  // libcurl sets this on the stores it builds; keep its behaviour.
  X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);
  ERR_clear_error();
  return store;
}

// One store per extra CA file, kept for the life of the process (never freed:
// OpenSSL may already be shut down when static destructors run).
X509_STORE* shared_store(const std::string& extra_ca_file) {
  static std::mutex mutex;
  static auto* stores = new std::map<std::string, X509_STORE*>();
  std::lock_guard<std::mutex> lock(mutex);
  auto it = stores->find(extra_ca_file);
  if (it != stores->end()) return it->second;
  X509_STORE* store = build_store(extra_ca_file);
  if (store != nullptr) stores->emplace(extra_ca_file, store);
  return store;
}

CURLcode install_store(CURL*, void* ssl_ctx, void* store_ptr) {
  auto* store = static_cast<X509_STORE*>(store_ptr);
  if (X509_STORE_up_ref(store) != 1) return CURLE_SSL_CERTPROBLEM;
  SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(ssl_ctx), store);
  return CURLE_OK;
}

}  // namespace

CURLcode use_shared_ca_store(CURL* handle, const std::string& extra_ca_file) {
  X509_STORE* store = shared_store(extra_ca_file);
  if (store == nullptr) return CURLE_OUT_OF_MEMORY;
  CURLcode code = curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr);
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, install_store);
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, store);
  return code;
}

}  // namespace orv
