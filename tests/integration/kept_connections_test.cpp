// Kept connections of the HTTP client, counted by the stand-in: reuse per
// host, never across hosts or credentials, and no connection handed on in an
// unknown state.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "net/http_client.h"
#include "standin/standin.h"
#include "support/loopback_http.h"
#include "support/sandbox.h"
#include "support/standin_fixture.h"

namespace orv {
namespace {

using standin::Fault;

constexpr const char* kApi = "api.orvelle.test";
constexpr const char* kStorage = "storage.orvelle.test";
constexpr const char* kPublic = "harborlight.orvelle.test";
// A video of the posting studio: 128 to 768 KiB, many blocks.
constexpr const char* kMediaPath =
    "/5101/controller/link/action/podcast/type/video_probe/id/71011.mp4";

std::string url(const std::string& host, const std::string& path) {
  return "https://" + host + path;
}

HttpRequest get(const std::string& host, const std::string& path) {
  HttpRequest request;
  request.url = url(host, path);
  return request;
}

standin::Options loose_paths() {
  standin::Options options = test::standin_options();
  options.strict_media_paths = false;  // any well-formed media path serves bytes
  return options;
}

// "/probe..." answers `body` on every host.
Fault probe_fault(const std::string& body) {
  Fault probe;
  probe.kind = Fault::Kind::body;
  probe.path_prefix = "/probe";
  probe.times = 0;
  probe.status = 200;
  probe.body = body;
  probe.content_type = "text/plain";
  return probe;
}

// A plain-HTTP loopback server run by a script: for each connection in turn,
// the answers to its requests in order; an empty answer closes the
// connection once that request has arrived.
class ScriptedListener {
 public:
  using Connection = std::vector<std::string>;

  ScriptedListener() {
    const test::LoopbackSocket socket = test::listen_on_loopback(4);
    if (socket.fd < 0) ADD_FAILURE() << "cannot listen on loopback";
    fd_ = socket.fd;
    port_ = socket.port;
  }
  ~ScriptedListener() {
    if (server_.joinable()) server_.join();
    close(fd_);
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

  void serve(std::vector<Connection> script) {
    server_ = std::thread([this, script = std::move(script)] {
      for (const Connection& answers : script) {
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, 20000) != 1) return;
        const int connection = accept(fd_, nullptr, nullptr);
        if (connection < 0) return;
        int requests = 0;
        for (const std::string& answer : answers) {
          if (!read_request(connection)) break;
          ++requests;
          if (answer.empty()) break;
          send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
        }
        close(connection);
        requests_.push_back(requests);
      }
    });
  }

  // Requests each connection carried; read after the client is done.
  std::vector<int> requests_per_connection() {
    if (server_.joinable()) server_.join();
    return requests_;
  }

 private:
  // Reads one request head (the client sends no bodies here).
  static bool read_request(int connection) {
    std::string head;
    char byte = 0;
    while (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0) {
      if (recv(connection, &byte, 1, 0) != 1) return false;
      head += byte;
    }
    return true;
  }

  int fd_ = -1;
  int port_ = 0;
  std::thread server_;
  std::vector<int> requests_;
};

class KeptConnectionsTest : public test::SandboxTest {
 protected:
  KeptConnectionsTest() { server.add_fault(probe_fault("probe")); }

  std::string media() const { return server.expected_bytes(kPublic, kMediaPath); }

  // Hosts each connection carried requests for, by connection number.
  std::map<std::uint64_t, std::set<std::string>> hosts_per_connection() const {
    std::map<std::uint64_t, std::set<std::string>> hosts;
    for (const auto& request : server.requests()) hosts[request.connection].insert(request.host);
    return hosts;
  }

  void expect_one_host_per_connection() const {
    for (const auto& [connection, hosts] : hosts_per_connection()) {
      EXPECT_NE(connection, 0u) << "a request on a connection the server did not record";
      EXPECT_EQ(hosts.size(), 1u) << "connection " << connection << " served several hosts";
    }
  }

  standin::Server server{loose_paths()};
  ServiceSettings settings = test::settings_for(server);
  HttpClient client = http_client(settings);
};

TEST_F(KeptConnectionsTest, ManyRequestsToOneHostShareAFewConnections) {
  for (int i = 0; i < 50; ++i) {
    Result<HttpResponse> got = client.send(get(kApi, "/probe/" + std::to_string(i)));
    ASSERT_TRUE(got.ok()) << got.error();
    ASSERT_EQ(got->body, "probe");
  }
  EXPECT_LE(server.connections_for(kApi), 2u);
  EXPECT_EQ(server.connections_accepted(), server.connections_for(kApi));
}

// Every host is sent to the one address of `connect_to`: libcurl must still
// tell the hosts' connections apart.
TEST_F(KeptConnectionsTest, AlternatingHostsKeepOneConnectionEachThroughOneAddress) {
  ASSERT_FALSE(settings.connect_to.empty());
  for (int i = 0; i < 20; ++i) {
    for (const char* host : {kApi, kStorage}) {
      Result<HttpResponse> got = client.send(get(host, "/probe"));
      ASSERT_TRUE(got.ok()) << host << ": " << got.error();
    }
  }
  EXPECT_EQ(server.connections_for(kApi), 1u);
  EXPECT_EQ(server.connections_for(kStorage), 1u);
  expect_one_host_per_connection();
}

TEST_F(KeptConnectionsTest, SessionHeaderReachesOnlyTheApiHost) {
  // A redirect from the API host to storage reuses neither the header nor,
  // for the storage request, a connection that carried it.
  Fault redirect;
  redirect.kind = Fault::Kind::redirect;
  redirect.path_prefix = "/api-to-storage";
  redirect.times = 0;
  redirect.status = 302;
  redirect.location = url(kStorage, "/probe/redirected");
  server.add_fault(redirect);

  for (int round = 0; round < 5; ++round) {
    HttpRequest api = get(kApi, "/probe/api");
    api.credentials = {{"X-BRX-SESSION", "session-1"}};
    HttpRequest redirected = get(kApi, "/api-to-storage");
    redirected.credentials = api.credentials;
    for (const HttpRequest& request :
         {api, get(kStorage, "/probe/file"), redirected, get(kPublic, "/probe/media")}) {
      Result<HttpResponse> got = client.send(request);
      ASSERT_TRUE(got.ok()) << request.url << ": " << got.error();
    }
  }

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 25u);
  for (const auto& request : requests) {
    const bool to_api = request.host == kApi;
    EXPECT_EQ(request.header("X-BRX-SESSION").has_value(), to_api) << request.host << request.path;
  }
  expect_one_host_per_connection();
}

// libcurl cannot see which CAs verified a connection: one verified with the
// test CA must not serve settings that do not trust it.
TEST_F(KeptConnectionsTest, ConnectionVerifiedUnderOneTrustServesNoOther) {
  ASSERT_TRUE(client.send(get(kApi, "/probe/trusted")).ok());
  ServiceSettings no_test_ca = settings;
  no_test_ca.ca_file.clear();
  Result<HttpResponse> untrusted = http_client(no_test_ca).send(get(kApi, "/probe/untrusted"));
  ASSERT_FALSE(untrusted.ok());
  EXPECT_NE(untrusted.error().find("SSL"), std::string::npos) << untrusted.error();
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(KeptConnectionsTest, ConnectionClosedAtTheKeepAliveTimeOutIsReplacedSilently) {
  ASSERT_TRUE(client.send(get(kApi, "/probe/1")).ok());
  // The stand-in's keep-alive time-out (1 s) closes the idle connection.
  ASSERT_TRUE(test::wait_for([&] { return server.connections_open() == 0; }));
  Result<HttpResponse> next = client.send(get(kApi, "/probe/2"));
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_EQ(server.connections_for(kApi), 2u);
}

// The server closes kept connections (at their time-out, at its stop), so
// their remnants wait out TIME_WAIT on its own port: a restart there must
// still bind, and the client must not hold on to the old connections.
TEST(KeptConnectionsRestartTest, ServerRestartedOnTheSamePortIsReachedAfresh) {
  test::Sandbox sandbox;
  std::optional<standin::Server> server;
  server.emplace(loose_paths());
  ASSERT_TRUE(server->listening()) << server->error();
  const ServiceSettings settings = test::settings_for(*server);
  const HttpClient client = http_client(settings);
  server->add_fault(probe_fault("before"));
  ASSERT_TRUE(client.send(get(kApi, "/probe")).ok());
  // Closed by the server first; the next request finds it dead and ends it.
  ASSERT_TRUE(test::wait_for([&] { return server->connections_open() == 0; }));
  ASSERT_TRUE(client.send(get(kApi, "/probe")).ok());

  standin::Options same_port = loose_paths();
  same_port.port = server->port();
  server.reset();
  server.emplace(same_port);
  ASSERT_TRUE(server->listening()) << server->error();
  server->add_fault(probe_fault("after"));
  Result<HttpResponse> got = client.send(get(kApi, "/probe"));
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(got->body, "after");
}

// A kept connection can look alive and still be closed by the server as the
// next request goes out: libcurl then sends it once more on a fresh one.
TEST(KeptConnectionsRetryTest, RequestOnAConnectionClosedUnderItIsSentAgainOnANewOne) {
  test::Sandbox sandbox;
  ScriptedListener listener;
  listener.serve({{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfirst", ""},
                  {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nfresh"}});
  ServiceSettings settings = build_service_settings();
  settings.connect_to.clear();  // the build's points at the demo stand-in
  settings.read_timeout_ms = 5000;
  const HttpClient client = http_client(settings);

  HttpRequest request;
  request.url = listener.url();
  Result<HttpResponse> first = client.send(request);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->body, "first");
  Result<HttpResponse> second = client.send(request);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second->body, "fresh");
  EXPECT_EQ(listener.requests_per_connection(), (std::vector<int>{2, 1}));
}

// Each case ends a stream before its body is read to the end; the next
// request to the host must get its own bytes, not the rest of that body.
TEST_F(KeptConnectionsTest, StreamEndedEarlyHandsNoHalfReadConnectionOn) {
  const struct {
    const char* name;
    bool stop_at_head;
    bool stop_at_block;
    bool cut_by_server;
    StreamEnd::How how;
  } cases[] = {
      {"stopped at the head", true, false, false, StreamEnd::How::stopped},
      {"stopped at the first block", false, true, false, StreamEnd::How::stopped},
      {"cut by the server", false, false, true, StreamEnd::How::failed},
  };
  const HttpRequest request = get(kPublic, kMediaPath);
  for (const auto& c : cases) {
    // A kept connection to the host first, so the early end happens on one.
    ASSERT_TRUE(client.send(get(kPublic, "/probe/warm")).ok()) << c.name;
    if (c.cut_by_server) {
      Fault cut;
      cut.kind = Fault::Kind::drop_after;
      cut.path_prefix = kMediaPath;
      cut.bytes = 50000;
      server.add_fault(cut);
    }
    StreamHandler handler;
    handler.on_head = [&](const HttpResponse&) { return !c.stop_at_head; };
    handler.on_block = [&](std::string_view) { return !c.stop_at_block; };
    EXPECT_EQ(client.stream(request, handler).how, c.how) << c.name;

    Result<HttpResponse> next = client.send(request);
    ASSERT_TRUE(next.ok()) << c.name << ": " << next.error();
    EXPECT_EQ(next->body.size(), media().size()) << c.name;
    EXPECT_TRUE(next->body == media()) << c.name;
    const auto requests = server.requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_NE(requests[requests.size() - 1].connection, requests[requests.size() - 2].connection)
        << c.name << ": the connection of the stream ended early was reused";
  }
}

TEST_F(KeptConnectionsTest, TransfersOnEightThreadsEachUseTheirOwnConnections) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 10;
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const HttpClient own = http_client(settings);
      for (int round = 0; round < kRounds && failures[t].empty(); ++round) {
        HttpRequest api = get(kApi, "/probe/" + std::to_string(t));
        api.credentials = {{"X-BRX-SESSION", "session-" + std::to_string(t)}};
        Result<HttpResponse> answer = own.send(api);
        Result<HttpResponse> file = own.send(get(kPublic, kMediaPath));
        if (!answer.ok()) failures[t] = answer.error();
        if (!file.ok()) failures[t] = file.error();
        if (file.ok() && file->body != media()) failures[t] = "wrong media bytes";
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;

  // At most one connection per host for each handle in use at once, and the
  // pool's idle handles on top.
  EXPECT_LE(server.connections_for(kApi), 16u);
  EXPECT_LE(server.connections_for(kPublic), 16u);
  for (const auto& request : server.requests()) {
    if (request.host != kApi) EXPECT_FALSE(request.header("X-BRX-SESSION")) << request.host;
  }
  expect_one_host_per_connection();
}

}  // namespace
}  // namespace orv
