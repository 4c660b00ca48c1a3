#include "standin/request_log.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>

namespace orv::standin {
namespace {

// What a connection's TLS object carries: freed with it, which tells the log
// the connection is over (before the library closes its socket).
struct Mark {
  ConnectionLog* log;
  std::uint64_t id;
};

void forget(void*, void* data, CRYPTO_EX_DATA*, int, long, void*) {
  auto* mark = static_cast<Mark*>(data);
  if (mark == nullptr) return;
  mark->log->closed(mark->id);
  delete mark;
}

int mark_index() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, forget);
  return index;
}

// Runs once per ClientHello, with or without a server name in it.
int on_client_hello(SSL* ssl, int*, void* log) {
  if (SSL_get_ex_data(ssl, mark_index()) == nullptr) static_cast<ConnectionLog*>(log)->opened(ssl);
  return SSL_TLSEXT_ERR_OK;
}

int remote_port_of(int fd) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return 0;
  if (peer.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&peer)->sin_port);
  if (peer.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&peer)->sin6_port);
  return 0;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Names are compared without regard to case; when a header is repeated, the first stored one is
// returned.
std::optional<std::string> RequestRecord::header(const std::string& name) const {
  std::string wanted = lower(name);
  for (const auto& [key, value] : headers) {
    if (lower(key) == wanted) return value;
  }
  return std::nullopt;
}

std::string host_name(const std::string& host_header) {
  std::string host = host_header;
  if (!host.empty() && host.front() == '[') {
    host = host.substr(0, host.find(']') + 1);  // "[::1]:443" keeps "[::1]"
  } else if (std::count(host.begin(), host.end(), ':') == 1) {
    // Exactly one colon marks a port. Several colons without brackets are a bare IPv6 address,
    // which must stay whole.
    host = host.substr(0, host.find(':'));
  }
  if (!host.empty() && host.back() == '.') host.pop_back();
  return lower(host);
}

RequestRecord make_record(const httplib::Request& req) {
  RequestRecord record;
  record.method = req.method;
  record.host = host_name(req.get_header_value("Host"));
  record.path = req.path;
  // The query is cut from the raw target, so it stays exactly as it was sent.
  std::size_t question = req.target.find('?');
  if (question != std::string::npos) record.query = req.target.substr(question + 1);
  record.headers.assign(req.headers.begin(), req.headers.end());
  record.body = req.body;
  return record;
}

void RequestLog::add(RequestRecord record) {
  std::lock_guard lock(mutex_);
  records_.push_back(std::move(record));
  while (records_.size() > capacity_) records_.pop_front();
}

std::vector<RequestRecord> RequestLog::all() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so callers can read it while requests keep arriving.
  return {records_.begin(), records_.end()};
}

void RequestLog::clear() {
  std::lock_guard lock(mutex_);
  records_.clear();
}

void ConnectionLog::watch(SSL_CTX* ctx) {
  SSL_CTX_set_tlsext_servername_callback(ctx, on_client_hello);
  SSL_CTX_set_tlsext_servername_arg(ctx, this);
}

void ConnectionLog::opened(SSL* ssl) {
  const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
  const std::string host = host_name(name == nullptr ? "" : name);
  const int fd = SSL_get_fd(ssl);
  std::lock_guard lock(mutex_);
  auto* mark = new Mark{this, ++last_id_};
  if (SSL_set_ex_data(ssl, mark_index(), mark) != 1) {
    delete mark;
    return;
  }
  ++per_host_[host];
  open_[mark->id] = Open{fd, remote_port_of(fd)};
}

void ConnectionLog::closed(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  open_.erase(id);
}

std::size_t ConnectionLog::accepted_for(const std::string& host) const {
  std::lock_guard lock(mutex_);
  auto it = per_host_.find(host);
  return it == per_host_.end() ? 0 : it->second;
}

std::size_t ConnectionLog::accepted() const {
  std::lock_guard lock(mutex_);
  return last_id_;
}

std::size_t ConnectionLog::open() const {
  std::lock_guard lock(mutex_);
  return open_.size();
}

std::uint64_t ConnectionLog::open_from(int remote_port) const {
  std::lock_guard lock(mutex_);
  for (const auto& [id, open] : open_) {
    if (open.remote_port == remote_port) return id;
  }
  return 0;
}

// Under the lock: a connection still listed has not been freed, so its
// socket is still the one it was accepted on.
void ConnectionLog::shut_down_open() {
  std::lock_guard lock(mutex_);
  for (const auto& [id, open] : open_) shutdown(open.fd, SHUT_RDWR);
}

}  // namespace orv::standin
