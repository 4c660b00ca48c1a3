// The stand-in service: every host of the remote service behind one TLS port,
// routed by the Host header. Tests start it in-process on a free loopback
// port; the demo runs it as the program orvelle-standin on a fixed port.
//
// It shares no code with the core: catalogs, URLs, sizes and signatures are
// derived here on their own, so a fault in the core is never mirrored.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "standin/sample.h"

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

  // The synthetic studio (see sample.h): absent when 0. Each of its media
  // files is `synthetic_media_bytes` long, or a few KiB when that is 0.
  std::uint64_t synthetic_postings = 0;
  std::uint64_t synthetic_media_bytes = 0;
  // Stored files of the synthetic studio, reached by storage key only (its
  // catalog does not list them): keys "synthetic/0" to "synthetic/<n - 1>",
  // each `synthetic_stored_bytes` long. For benchmarks of many small files.
  std::uint64_t synthetic_stored_files = 0;
  std::uint64_t synthetic_stored_bytes = 16 * 1024;
  // For soaks: when not 0 (and synthetic_media_bytes is 0), the synthetic
  // studio's media files have mixed sizes from 1 KiB up to this many bytes,
  // most of them small.
  std::uint64_t synthetic_max_bytes = 0;
  // The synthetic files studio (see sample.h): absent when 0, else it lists
  // that many stored files, fetched by storage key.
  std::uint64_t synthetic_keyed_files = 0;

  // The sample studios' media files are this many times their usual size
  // (some 100 KiB each): the demo's 48 gives a few MB to a few tens of MB.
  std::uint64_t media_scale = 1;
  // When not 0, every generated file's body is sent at about this many bytes
  // per second (per response), so a demo shows its progress. Tests leave it
  // at 0 and script their delays with faults.
  std::uint64_t pace_bytes_per_second = 0;

  // Media paths must be exactly the URL the stand-in builds for the media
  // (posting id, kind, title part, media id, extension); otherwise 404.
  bool strict_media_paths = true;

  // A stalled or dripping response holds one, and so does every kept
  // connection while it waits for its next request (at least 16 are started).
  int worker_threads = 32;
  // How long a kept connection may wait for its next request before the
  // server closes it, and how many requests one connection may carry.
  std::chrono::seconds keep_alive_timeout{1};
  std::size_t keep_alive_requests = 1000;
  std::chrono::seconds write_timeout{120};    // clients that throttle pause reading
  std::size_t max_recorded_requests = 10000;  // oldest records are dropped beyond this
};

// A scripted misbehaviour for requests whose path starts with `path_prefix`
// (the path without the query; "" matches every path). Each fault applies to
// the next `times` matching requests (0: every one). `ignore_range`,
// `range_416`, `misplaced_range` and `ignore_if_range` match only requests
// that carry "Range". All faults matching a
// request apply together (e.g. stall + drop_after); of several that replace
// the answer (status, redirect, body, endless) the first added wins.
struct Fault {
  enum class Kind {
    status,        // answer `status` with a short body
    drop_after,    // send the head and `bytes` body bytes, then close the connection
    stall,         // send the head, then nothing for `delay`, then the body
    ignore_range,  // answer 200 with the whole file even when "Range" is sent
    range_416,     // answer 416 to a ranged request
    no_length,     // send the body without Content-Length (chunked)
    short_body,    // announce the full length but send only `bytes` bytes, then close
    drip,          // send the body in `bytes`-sized pieces, one every `delay`
    redirect,      // answer 302 to `location`
    body,          // answer `status` with `body` verbatim (content type `content_type`)
    giant_header,  // add one header line whose value is `bytes` long
    many_headers,  // add header lines of 1 KiB each, `bytes` in all
    endless,       // answer `status` with `body` repeated forever (chunked, no length)
    // After this request the file at the path is replaced: later requests
    // get other bytes of the same size, with other validators, until the
    // faults are cleared.
    revise,
    // Answer 206 with the range starting `bytes` before the one asked (at 0
    // at the earliest) and as long as the one asked, saying so in
    // Content-Range.
    misplaced_range,
    weak_etag,        // send the file's ETag as a weak one ("W/...")
    ignore_if_range,  // send the range asked for even when "If-Range" does not match
    // Answer `status` (429 or 503) with "Retry-After": `body` when it is not
    // empty (an HTTP date, or any text), else `delay` in whole seconds.
    retry_after,
    no_validators,  // send the file with neither ETag nor Last-Modified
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
  // The connection that carried it: the server's connections are numbered
  // from 1 in the order they were accepted (0: not known).
  std::uint64_t connection = 0;

  std::optional<std::string> header(const std::string& name) const;  // case-insensitive
};

// One file a studio's catalog lists and the service serves: one per catalog
// entry a client downloads (a posting in two playlists is listed twice), with
// where it is served and where the catalog places it.
struct HeldFile {
  std::string host;
  std::string path;  // the URL's path, as expected_bytes() takes it
  std::uint64_t size = 0;
  // Posting mode: the posting it belongs to, and whether it is its artwork.
  std::optional<std::uint64_t> posting_id;
  bool artwork = false;
  // Files mode: the catalog path's folders and name (empty, "." and ".."
  // components dropped).
  std::vector<std::string> folders;
  std::string name;
};

struct Studio;

class Server {
 public:
  explicit Server(Options options);
  ~Server();  // stops and joins
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // False when the certificate could not be loaded or the port not bound;
  // error() then says why and port() is 0.
  bool listening() const;
  std::string error() const;

  int port() const;
  void add_fault(Fault fault);
  void add_faults(const std::vector<Fault>& faults);
  void clear_faults();
  // Drops the scripted faults alone: files replaced so far stay replaced.
  void clear_scripted_faults();
  std::vector<RequestRecord> requests() const;
  void clear_requests();

  // TLS connections accepted so far whose client named `host` as the server
  // it wants (TLS server name; a port or trailing dot is ignored), and all of
  // them. Not reset by clear_requests().
  std::size_t connections_for(const std::string& host) const;
  std::size_t connections_accepted() const;
  // Connections open now (accepted and not yet closed by either side).
  std::size_t connections_open() const;

  // Adds a studio, or replaces the one with its id: from the next request on,
  // its catalog, media and files are the new ones (a studio whose holdings
  // change while a client works). Its files keep their contents unless
  // revised.
  void put_studio(Studio studio);

  // Replaces the file at `path` from the next request on, as a `revise`
  // fault does: same size, other bytes, other validators.
  void revise(const std::string& path);
  // How often the file at `path` was replaced (0: never).
  std::uint64_t revision(const std::string& path) const;

  // The files the studio now holds (see HeldFile); empty for a studio this
  // server does not know, or one it generates (the synthetic studios) or
  // serves verbatim.
  std::vector<HeldFile> held_files(std::uint64_t studio_id) const;

  // The session id the service hands out to a sample account (see sample.h),
  // so a test can act for it without signing in.
  std::optional<std::string> session_for(const std::string& email) const;

  // Body bytes of generated files written to clients so far (ranges and cut
  // bodies count what was written), to measure what a client fetched again.
  std::uint64_t file_bytes_sent() const;

  // expected_bytes() below, honouring this server's synthetic file sizes
  // and the revisions of files replaced by `revise` faults.
  std::string expected_bytes(const std::string& host, const std::string& path) const;
  // The same, as the file was after `revision` replacements.
  std::string expected_bytes(const std::string& host, const std::string& path,
                             std::uint64_t revision) const;

  // The ETag and Last-Modified this server now sends with the file at
  // `path` (both empty for a path that names no file).
  struct Validators {
    std::string etag;
    std::string last_modified;
  };
  Validators validators(const std::string& host, const std::string& path) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The bytes the stand-in serves for a media path: deterministic, so a test
// can check every byte without storing media. Works for every file the
// stand-in serves (studio media, artwork, stored files, update downloads);
// "" for a path that names no file. Assumes synthetic_media_bytes = 0.
std::string expected_bytes(const std::string& host, const std::string& path);

}  // namespace orv::standin
