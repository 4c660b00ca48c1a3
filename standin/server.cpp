// The TLS server: one port for every host, routed by the Host header.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "standin/delivery.h"
#include "standin/faults.h"
#include "standin/held_files.h"
#include "standin/request_log.h"
#include "standin/routes.h"
#include "standin/standin.h"
#include "standin/stopper.h"
#include "standin/world.h"

namespace orv::standin {
namespace {

// Bodies of POST requests are read by the library only for routed handlers;
// every other request is answered from the pre-routing hook. (A catch-all
// route would run std::regex over the whole path, which overflows the stack
// on long paths.)
bool carries_body(const httplib::Request& req) {
  std::string length = req.get_header_value("Content-Length");
  return req.get_header_value("Transfer-Encoding") == "chunked" ||
         (!length.empty() && length.find_first_not_of('0') != std::string::npos);
}

std::string generate_whole(const std::string& host, const std::string& path,
                           std::uint64_t synthetic_bytes, std::uint64_t synthetic_max,
                           std::uint64_t media_scale = 1, std::uint64_t revision = 0) {
  auto file = describe_file(host_name(host), path, synthetic_bytes, synthetic_max, media_scale);
  if (!file) return "";
  file->revision = revision;
  std::string bytes(file->size, '\0');
  fill_content(*file, 0, bytes.data(), bytes.size());
  return bytes;
}

// Paced delivery: a twentieth of a second's bytes, then a twentieth of a
// second's pause. A scripted drip takes precedence.
void pace(FaultPlan& plan, const Options& o) {
  if (o.pace_bytes_per_second == 0 || plan.drip_bytes > 0) return;
  plan.drip_bytes = std::max<std::uint64_t>(o.pace_bytes_per_second / 20, 1);
  plan.drip_delay = std::chrono::milliseconds(50);
}

}  // namespace

struct Server::Impl {
  explicit Impl(Options o)
      : world(std::move(o)),
        log(world.options().max_recorded_requests),
        stopper(std::make_shared<Stopper>()),
        file_bytes_sent(std::make_shared<std::atomic<std::uint64_t>>(0)) {}

  void start();
  void handle(const httplib::Request& req, httplib::Response& res);

  World world;
  FaultBook faults;
  RequestLog log;
  std::shared_ptr<Stopper> stopper;
  std::shared_ptr<std::atomic<std::uint64_t>> file_bytes_sent;
  std::unique_ptr<httplib::SSLServer> http;
  std::thread listener;
  int port = 0;
  std::string error;
};

void Server::Impl::handle(const httplib::Request& req, httplib::Response& res) {
  RequestRecord record = make_record(req);
  log.add(record);
  // This server decides ranges and never compresses: take both away from the
  // library (the request object is the library's own, non-const).
  auto& own = const_cast<httplib::Request&>(req);
  own.ranges.clear();
  own.headers.erase("Accept-Encoding");

  std::optional<std::string> range = record.header("Range");
  FaultPlan plan = faults.take(record.path, range.has_value());
  Reply reply;
  if (plan.replacement) {
    reply = *plan.replacement;
  } else {
    try {
      reply = route(world, req, record.host);
    } catch (const std::exception& e) {
      reply = error_reply(500, std::string("Stand-in failure: ") + e.what());
    }
  }
  if (reply.file) {
    reply.file->revision = faults.revision(record.path);
    pace(plan, world.options());
  }
  // The replacement takes effect for the requests after this one.
  if (plan.revise) faults.revise(record.path);
  deliver(std::move(reply), plan, range, record.header("If-Range"), stopper, file_bytes_sent, res);
}

void Server::Impl::start() {
  const Options& o = world.options();
  http = std::make_unique<httplib::SSLServer>(o.cert_file.c_str(), o.key_file.c_str());
  if (!http->is_valid()) {
    error = "cannot load the certificate " + o.cert_file + " or its key " + o.key_file;
    return;
  }
  int threads = std::max(o.worker_threads, 4);
  http->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  http->set_keep_alive_timeout(o.keep_alive_timeout.count());
  // Small answers would otherwise wait on the client's delayed ACK (~40 ms each).
  http->set_tcp_nodelay(true);
  http->set_write_timeout(o.write_timeout.count(), 0);
  http->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (req.method == "POST" && carries_body(req))
      return httplib::Server::HandlerResponse::Unhandled;
    handle(req, res);
    return httplib::Server::HandlerResponse::Handled;
  });
  http->Post(R"(/[^?#]{0,1024})",
             [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); });

  if (o.port == 0) {
    port = http->bind_to_any_port(o.bind_address);
  } else if (http->bind_to_port(o.bind_address, o.port)) {
    port = o.port;
  }
  if (port <= 0) {
    port = 0;
    error = "cannot listen on " + o.bind_address + ":" + std::to_string(o.port);
    return;
  }
  listener = std::thread([this] { http->listen_after_bind(); });
  // stop() is lost on a server that has not entered its accept loop yet.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!http->is_running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

Server::Server(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {
  impl_->start();
}

Server::~Server() {
  impl_->stopper->stop();
  if (impl_->listener.joinable()) {
    impl_->http->stop();
    impl_->listener.join();
  }
}

bool Server::listening() const {
  return impl_->error.empty();
}
std::string Server::error() const {
  return impl_->error;
}
int Server::port() const {
  return impl_->port;
}
void Server::add_fault(Fault fault) {
  impl_->faults.add(std::move(fault));
}
void Server::add_faults(const std::vector<Fault>& faults) {
  for (const Fault& fault : faults) impl_->faults.add(fault);
}
void Server::clear_faults() {
  impl_->faults.clear();
}
void Server::clear_scripted_faults() {
  impl_->faults.clear_scripted();
}
std::vector<RequestRecord> Server::requests() const {
  return impl_->log.all();
}
void Server::clear_requests() {
  impl_->log.clear();
}

std::optional<std::string> Server::session_for(const std::string& email) const {
  const Account* account = impl_->world.account_by_email(email);
  if (account == nullptr) return std::nullopt;
  return impl_->world.session_of(*account);
}

std::uint64_t Server::file_bytes_sent() const {
  return impl_->file_bytes_sent->load();
}

std::string Server::expected_bytes(const std::string& host, const std::string& path) const {
  return expected_bytes(host, path, impl_->faults.revision(path));
}

std::string Server::expected_bytes(const std::string& host, const std::string& path,
                                   std::uint64_t revision) const {
  const Options& o = impl_->world.options();
  return generate_whole(host, path, o.synthetic_media_bytes, o.synthetic_max_bytes, o.media_scale,
                        revision);
}

void Server::put_studio(Studio studio) {
  impl_->world.put_studio(std::move(studio));
}

void Server::revise(const std::string& path) {
  impl_->faults.revise(path);
}

std::uint64_t Server::revision(const std::string& path) const {
  return impl_->faults.revision(path);
}

std::vector<HeldFile> Server::held_files(std::uint64_t studio_id) const {
  const Studio* studio = impl_->world.studio_by_id(studio_id);
  if (studio == nullptr) return {};
  return standin::held_files(impl_->world, *studio);
}

Server::Validators Server::validators(const std::string& host, const std::string& path) const {
  const Options& o = impl_->world.options();
  auto file = describe_file(host_name(host), path, o.synthetic_media_bytes, o.synthetic_max_bytes,
                            o.media_scale);
  if (!file) return {};
  file->revision = impl_->faults.revision(path);
  return {entity_tag(*file), last_modified(*file)};
}

std::string expected_bytes(const std::string& host, const std::string& path) {
  return generate_whole(host, path, 0, 0);
}

}  // namespace orv::standin
