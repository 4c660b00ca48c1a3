// Local commands through orvelle-core-host while requests to the service hang:
// a listener that takes connections and never says a word holds every network
// command, and the queue commands must still answer at once.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/host_process.h"
#include "support/host_session.h"
#include "support/loopback_http.h"
#include "support/sandbox.h"

namespace orv {
namespace {

using nlohmann::json;
using test::HostSession;
using test::wait_for;

// Accepts connections on 127.0.0.1 and keeps them open without reading or
// writing, so a client hangs in its TLS handshake until stop() closes them.
class SilentListener {
 public:
  SilentListener() {
    const test::LoopbackSocket socket = test::listen_on_loopback(16);
    listener_ = socket.fd;
    if (listener_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0) return;
    port_ = socket.port;
    thread_ = std::thread([this] { accept_all(); });
  }
  ~SilentListener() { stop(); }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  int port() const { return port_; }
  std::size_t connections() const { return accepted_; }

  // Closes the listener and every connection: the clients' requests fail.
  void stop() {
    if (!thread_.joinable()) return;
    (void)!::write(wake_[1], "x", 1);
    thread_.join();
    for (int fd : {listener_, wake_[0], wake_[1]}) ::close(fd);
    for (int fd : held_) ::close(fd);
  }

 private:
  void accept_all() {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    while (::poll(fds, 2, -1) > 0 && fds[1].revents == 0) {
      int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      held_.push_back(connection);
      ++accepted_;
    }
  }

  int listener_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};
  std::vector<int> held_;  // only the accepting thread touches it until stop()
  std::atomic<std::size_t> accepted_{0};
  std::thread thread_;
};

class HostSilentServiceTest : public test::SandboxTest {
 protected:
  // Every host name goes to the listener; the time-outs outlast the test.
  json host_settings() const {
    ServiceSettings settings = build_service_settings();
    settings.connect_to = "127.0.0.1:" + std::to_string(listener.port());
    settings.read_timeout_ms = 60000;
    return test::host_settings_file(settings);
  }

  SilentListener listener;
};

struct Request {
  const char* cmd;
  json args;
};

// Every command that asks the service; each holds one connection.
std::vector<Request> network_requests(const std::string& download_path) {
  return {{"auth_login", {{"email", "a@orvelle.test"}, {"password", "secret"}}},
          {"auth_get_state", json::object()},
          {"get_download_catalog", json::object()},
          {"get_studios", {{"search", "harbor"}}},
          {"start_download", {{"studioId", 1}, {"downloadPath", download_path}}},
          {"check_for_update", json::object()},
          {"open_update_download", json::object()}};
}

// As many as the host's command pool has workers: one network command placed
// on the pool would fill it by itself.
constexpr int kCopies = 4;

TEST_F(HostSilentServiceTest, LocalCommandsAnswerWhileEveryNetworkCommandHangs) {
  ASSERT_NE(listener.port(), 0);
  // A saved session, so the catalog, the job and the session check go to the service.
  sandbox.write_file(".orvelle-downloader-auth.json",
                     R"({"provider": "brx", "sessionId": "s-silent"})");
  HostSession host(sandbox.home(), host_settings());

  std::vector<int> hanging;
  for (int copy = 0; copy < kCopies; ++copy) {
    for (const Request& request : network_requests(sandbox.path("downloads"))) {
      hanging.push_back(host.send(request.cmd, request.args));
    }
  }
  EXPECT_TRUE(
      wait_for([&] { return listener.connections() >= hanging.size(); }, std::chrono::seconds(10)))
      << listener.connections() << " of " << hanging.size() << " requests reached the service";

  const auto within_a_second = [&](int id) {
    json found;
    wait_for(
        [&] {
          found = host.answer(id);
          return !found.is_null();
        },
        std::chrono::seconds(1));
    return found;
  };
  EXPECT_EQ(within_a_second(host.send("set_bandwidth_limit", {{"limitMbps", 7}}))["ok"], true);
  json status = within_a_second(host.send("get_queue_status"));
  const std::string seen = status.dump();
  EXPECT_EQ(status["ok"]["bandwidthLimit"], 7) << seen;
  for (int id : hanging) EXPECT_TRUE(host.answer(id).is_null()) << "request " << id;

  // Once the service goes away every hanging request answers.
  listener.stop();
  for (int id : hanging) {
    EXPECT_TRUE(wait_for([&] { return !host.answer(id).is_null(); })) << "request " << id;
  }
}

}  // namespace
}  // namespace orv
