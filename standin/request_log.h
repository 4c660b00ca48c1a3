// The record of every request the stand-in received, and of the connections
// that carried them, for tests.
#pragma once

#include <openssl/ssl.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <httplib.h>

#include "standin/standin.h"

namespace orv::standin {

// The Host header's name: lowercase, without port or trailing dot.
std::string host_name(const std::string& host_header);

RequestRecord make_record(const httplib::Request& req);

class RequestLog {
 public:
  explicit RequestLog(std::size_t capacity) : capacity_(capacity) {}
  void add(RequestRecord record);
  std::vector<RequestRecord> all() const;
  void clear();

 private:
  std::size_t capacity_;
  mutable std::mutex mutex_;
  std::deque<RequestRecord> records_;
};

// The TLS connections the server accepted, numbered from 1 in order. An open
// connection is known by its remote port (all clients are on one loopback
// address, so no two open ones share it). Each is counted under the server
// name its client asked for, and shut down when the server stops: a worker
// waiting for a kept connection's next request would otherwise hold the stop
// for the whole keep-alive time-out.
class ConnectionLog {
 public:
  // Records every connection made from `ctx`. The log must outlive them all.
  void watch(SSL_CTX* ctx);
  // Connections accepted so far whose client asked for `host` (its SNI name,
  // lowercase; "" for clients that sent none).
  std::size_t accepted_for(const std::string& host) const;
  std::size_t accepted() const;
  std::size_t open() const;
  // The number of the open connection from `remote_port`; 0 when none.
  std::uint64_t open_from(int remote_port) const;
  // Ends every open connection at once; their workers see the end and return.
  void shut_down_open();

  void opened(SSL* ssl);  // for the TLS callbacks
  void closed(std::uint64_t id);

 private:
  struct Open {
    int fd = -1;
    int remote_port = 0;
  };

  mutable std::mutex mutex_;
  std::uint64_t last_id_ = 0;
  std::map<std::string, std::size_t> per_host_;
  std::map<std::uint64_t, Open> open_;
};

}  // namespace orv::standin
