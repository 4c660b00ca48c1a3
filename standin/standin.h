// The stand-in service: every host of the remote service behind one TLS port,
// routed by the Host header. Tests start it in-process on a free loopback
// port; the demo runs it as the program orvelle-standin on a fixed port.
//
// It shares no code with the core: catalogs, URLs, sizes and signatures are
// derived here on their own, so a fault in the core is never mirrored.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv::standin {

struct Options {
  std::string bind_address = "127.0.0.1";
  int port = 0;  // 0: pick a free port

  std::string cert_file;  // server certificate (PEM), signed by the build's test CA
  std::string key_file;   // its private key (PEM)

  // Hosts: "auth.<domain>", "api.<domain>", "storage.<domain>",
  // "updates.<domain>", and each studio's public host "<studio url>.<domain>".
  std::string public_domain = "orvelle.test";
  std::string app_key;              // required in "X-BRX-APP-KEY" on sign-in
  std::string storage_signing_key;  // checks artwork signatures
  std::string program_key;          // the update server's program
  std::string latest_version = "1.1.0";
};

// A scripted misbehaviour for requests whose path starts with `path_prefix`
// (the path without the query; "" matches every path). Each fault applies to
// the next `times` matching requests (0: every one).
struct Fault {
  enum class Kind {
    status,          // answer `status` with a short body
    drop_after,      // send the head and `bytes` body bytes, then close the connection
    stall,           // send the head, then nothing for `delay`, then the body
    ignore_range,    // answer 200 with the whole file even when "Range" is sent
    range_416,       // answer 416 to a ranged request
    no_length,       // send the body without Content-Length (chunked)
    short_body,      // announce the full length but send only `bytes` bytes, then close
    drip,            // send the body in `bytes`-sized pieces, one every `delay`
    redirect,        // answer 302 to `location`
    body,            // answer `status` with `body` verbatim (content type `content_type`)
  };
  Kind kind = Kind::status;
  std::string path_prefix;
  int times = 1;
  int status = 500;
  std::uint64_t bytes = 0;
  std::chrono::milliseconds delay{0};
  std::string location;
  std::string body;
  std::string content_type = "application/json";
};

// One request as the stand-in received it.
struct RequestRecord {
  std::string method;
  std::string host;  // Host header without the port
  std::string path;
  std::string query;  // raw query text, without "?"
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  std::optional<std::string> header(const std::string& name) const;  // case-insensitive
};

class Server {
 public:
  explicit Server(Options options);
  ~Server();  // stops and joins
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  int port() const;
  void add_fault(Fault fault);
  void clear_faults();
  std::vector<RequestRecord> requests() const;
  void clear_requests();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The bytes the stand-in serves for a media path: deterministic, so a test
// can check every byte without storing media.
std::string expected_bytes(const std::string& host, const std::string& path);

}  // namespace orv::standin
