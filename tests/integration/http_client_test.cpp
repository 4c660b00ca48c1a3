// The HTTP client against the stand-in service over TLS, plus a silent
// loopback listener for the wait before a response head.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "net/http_client.h"
#include "standin/standin.h"
#include "support/loopback_http.h"
#include "support/sandbox.h"

namespace orv {

// Readable failure output for stream outcomes.
static void PrintTo(StreamEnd::How how, std::ostream* out) {
  // The value of the enumerator is the index, so the names must stand in the order in which
  // StreamEnd::How declares them.
  static constexpr const char* kNames[] = {"completed", "stopped", "failed"};
  *out << kNames[static_cast<int>(how)];
}

namespace {

using standin::Fault;
using std::chrono::milliseconds;

constexpr const char* kProbeUrl = "https://api.orvelle.test/probe";
// A video of the posting studio's public host: 128 to 768 KiB, several blocks.
constexpr const char* kMediaHost = "harborlight.orvelle.test";
constexpr const char* kMediaPath =
    "/5101/controller/link/action/podcast/type/video_probe/id/71011.mp4";

std::string media_url() {
  return std::string("https://") + kMediaHost + kMediaPath;
}
std::string media_bytes() {
  return standin::expected_bytes(kMediaHost, kMediaPath);
}

HttpRequest get(std::string url) {
  HttpRequest request;
  request.url = std::move(url);
  return request;
}

standin::Options standin_options() {
  standin::Options options;
  options.cert_file = std::string(ORV_TEST_STANDIN_DIR) + "/server.pem";
  options.key_file = std::string(ORV_TEST_STANDIN_DIR) + "/server-key.pem";
  options.strict_media_paths = false;  // any well-formed media path serves bytes
  return options;
}

// Decodes %XX escapes and "+" of a raw query value.
std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two characters after the "%", so a "%" nearer to the end is kept as it is.
    // "%26" gives 0x26, which is "&". The two characters must be hex digits, since std::stoi
    // throws when it finds none.
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      // Steps over the two digits; the loop's own increment takes the "%".
      i += 2;
    } else {
      out += text[i] == '+' ? ' ' : text[i];
    }
  }
  return out;
}

// Splits a raw query into decoded name/value pairs.
HttpHeaders parse_query(std::string_view raw) {
  HttpHeaders pairs;
  while (!raw.empty()) {
    // The split comes before the decoding, so an escaped "&" or "=" stays part of its value:
    // "a=x%26y&b=1" gives a = "x&y" and b = "1".
    const std::size_t amp = raw.find('&');
    std::string_view pair = raw.substr(0, amp);
    const std::size_t eq = pair.find('=');
    // Without a "=", eq is npos: the whole pair becomes the name and the value is empty.
    pairs.emplace_back(percent_decode(pair.substr(0, eq)),
                       eq == std::string_view::npos ? "" : percent_decode(pair.substr(eq + 1)));
    // The last pair leaves an empty view, which ends the loop. A trailing "&" does the same and
    // adds no empty pair.
    raw = amp == std::string_view::npos ? std::string_view() : raw.substr(amp + 1);
  }
  return pairs;
}

// Compares bodies without printing megabytes when they differ.
::testing::AssertionResult same_bytes(const std::string& got, const std::string& expected) {
  if (got == expected) return ::testing::AssertionSuccess();
  // When one text is the start of the other, this ends at the length of the shorter one.
  std::size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  return ::testing::AssertionFailure() << "got " << got.size() << " bytes, expected "
                                       << expected.size() << ", first difference at " << at;
}

// What a stream handed over.
struct Collected {
  int heads = 0;
  std::vector<std::string> blocks;
  std::string body() const {
    std::string all;
    for (const auto& b : blocks) all += b;
    return all;
  }
};

// The callbacks keep a reference to the collection, so it must outlive the stream call. Both
// return true, which lets the stream run to its end.
StreamHandler collect_into(Collected& c) {
  StreamHandler handler;
  handler.on_head = [&c](const HttpResponse&) {
    ++c.heads;
    return true;
  };
  handler.on_block = [&c](std::string_view block) {
    // Copies the block into a string of its own, so the test can look at it after the callback has
    // returned.
    c.blocks.emplace_back(block);
    return true;
  };
  return handler;
}

// A plain-HTTP loopback listener. Left alone it never accepts: connections
// open and no answer comes. serve_once() answers one request with a fixed text.
class LoopbackListener {
 public:
  // The ASSERT macros return from the function and cannot be used in a constructor, so a failure
  // is only recorded here and the test runs on.
  LoopbackListener() {
    const test::LoopbackSocket socket = test::listen_on_loopback(4);
    if (socket.fd < 0) ADD_FAILURE() << "cannot listen on loopback";
    fd_ = socket.fd;
    port_ = socket.port;
  }
  // The thread still uses the descriptor in poll() and accept(), so it has to end before the
  // descriptor is closed.
  ~LoopbackListener() {
    if (server_.joinable()) server_.join();
    close(fd_);
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

  // Call this at most once per listener, since assigning to a thread that is still joinable ends
  // the process. The response moves into the lambda because the thread outlives this call.
  void serve_once(std::string response) {
    server_ = std::thread([this, response = std::move(response)] {
      pollfd ready{fd_, POLLIN, 0};
      // The wait is bounded to 20 seconds, so the joins in request() and in the destructor return
      // even when no client ever connects.
      if (poll(&ready, 1, 20000) != 1) return;
      const int connection = accept(fd_, nullptr, nullptr);
      if (connection < 0) return;
      char buffer[4096];
      // A request may arrive in several pieces, so reading goes on up to the blank line that ends
      // the headers. A body is not waited for.
      while (request_.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request_.append(buffer, static_cast<std::size_t>(got));
      }
      // With MSG_NOSIGNAL a client that has already gone causes an error return and not a SIGPIPE,
      // which would end the whole test process.
      send(connection, response.data(), response.size(), MSG_NOSIGNAL);
      close(connection);
    });
  }

  // The request text received by serve_once; read after the client is done.
  std::string request() {
    // Joining makes the read of request_ free of a race with the thread that fills it. The check
    // for joinable allows repeated calls.
    if (server_.joinable()) server_.join();
    return request_;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread server_;
  std::string request_;
};

class HttpClientTest : public test::SandboxTest {
 protected:
  HttpClientTest() : server(standin_options()) {
    settings = build_service_settings();
    settings.ca_file = std::string(ORV_TEST_STANDIN_DIR) + "/ca.pem";
    settings.connect_to = "127.0.0.1:" + std::to_string(server.port());
    settings.read_timeout_ms = 5000;
  }

  void answer_probe(int status, std::string body) {
    Fault fault;
    fault.kind = Fault::Kind::body;
    fault.path_prefix = "/probe";
    // Tests ask the probe more than once, so this answer must not be used up by the first request.
    fault.times = 0;
    fault.status = status;
    fault.body = std::move(body);
    fault.content_type = "text/plain";
    server.add_fault(fault);
  }

  // What bytes and delay mean depends on the kind. For a drip they are the size of a piece and the
  // pause between pieces, for a stall what is sent before the silence and how long it lasts; for a
  // cut body, bytes is how much still arrives.
  void add_media_fault(Fault::Kind kind, std::uint64_t bytes, milliseconds delay) {
    Fault fault;
    fault.kind = kind;
    fault.path_prefix = kMediaPath;
    fault.bytes = bytes;
    fault.delay = delay;
    server.add_fault(fault);
  }

  standin::Server server;
  ServiceSettings settings;
};

TEST_F(HttpClientTest, EveryRequestCarriesTheUserAgent) {
  answer_probe(200, "hello");
  const HttpClient client = http_client(settings);

  HttpRequest post;
  post.method = "POST";
  post.url = kProbeUrl;
  post.headers = {{"Content-Type", "application/json"}, {"X-BRX-SESSION", "s-1"}};
  post.body = R"({"key":"a"})";
  Result<HttpResponse> posted = client.send(post);
  ASSERT_TRUE(posted.ok()) << posted.error();
  EXPECT_EQ(posted->body, "hello");

  Result<HttpResponse> got = client.send(get(kProbeUrl));
  ASSERT_TRUE(got.ok()) << got.error();
  Collected streamed;
  EXPECT_EQ(client.stream(get(media_url()), collect_into(streamed)).how, StreamEnd::How::completed);

  // The three requests ran one after another, so the records stand in the order of sending: POST,
  // GET, stream.
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& r : requests) EXPECT_EQ(r.header("User-Agent"), settings.user_agent()) << r.path;
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, R"({"key":"a"})");
  EXPECT_EQ(requests[0].header("X-BRX-SESSION"), "s-1");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[1].host, "api.orvelle.test");
}

// The redirect leads from the API host to the media host, so following it also means a new
// connection under another name. Length and body must be those of the final answer.
TEST_F(HttpClientTest, RedirectsAreFollowedAndOnlyTheFinalHeadIsKept) {
  Fault redirect;
  redirect.kind = Fault::Kind::redirect;
  redirect.path_prefix = "/probe/from";
  redirect.location = media_url();
  server.add_fault(redirect);

  Result<HttpResponse> got = http_client(settings).send(get(std::string(kProbeUrl) + "/from"));
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(got->status, 200);
  EXPECT_TRUE(same_bytes(got->body, media_bytes()));
  EXPECT_EQ(got->content_length, media_bytes().size());
  // Headers left over from the redirect's own response would show up here as a Location.
  for (const auto& [name, value] : got->headers) EXPECT_NE(name, "Location");

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].host, kMediaHost);
  EXPECT_EQ(requests[1].header("User-Agent"), settings.user_agent());
}

// An error status is still an answer: send() succeeds and keeps the body, and only success() tells
// the statuses apart.
TEST_F(HttpClientTest, StatusTextsComeFromTheStandardTable) {
  const struct {
    int status;
    const char* text;
  } cases[] = {{401, "401 Unauthorized"}, {500, "500 Internal Server Error"}};
  for (const auto& c : cases) {
    // The answer of the previous round would otherwise still match the same path.
    server.clear_faults();
    answer_probe(c.status, "why");
    Result<HttpResponse> got = http_client(settings).send(get(kProbeUrl));
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_FALSE(got->success());
    EXPECT_EQ(got->status_text(), c.text);
    EXPECT_EQ(got->body, "why");
  }
}

TEST_F(HttpClientTest, QueryTextArrivesIntact) {
  answer_probe(200, "[]");
  // Sent unescaped, the "&" would split the value, the "#" would cut the query off and the "%"
  // would start an escape.
  const std::string search = "Tom & Jerry's = 100% fun?#";
  HttpRequest request = get(kProbeUrl);
  request.query = {{"query", search}, {"studioId", "7"}};
  ASSERT_TRUE(http_client(settings).send(request).ok());

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/probe");
  const HttpHeaders expected = {{"query", search}, {"studioId", "7"}};
  // Comparing decoded pairs leaves the client free to send a space as "%20" or as "+".
  EXPECT_EQ(parse_query(requests[0].query), expected) << requests[0].query;
}

// The read time-out bounds every wait for the peer: connecting, the TLS
// handshake and the response head as well as each block of the body. On a
// loaded machine (a sanitizer build beside other tests) setting up a TLS
// connection alone can take several hundred milliseconds, so each limit here
// is far above that, and what must trip a limit overshoots it many times.
constexpr milliseconds kLimit{2000};
// Longer than any case runs; the server ends it when it stops.
constexpr milliseconds kEndlessStall{120000};

enum class Peer {
  stalled_body,     // the head, then nothing
  dripping_body,    // pieces every 100 ms for about 1.5 times the limit
  halves,           // half the body, a pause of twice the limit, the rest
  silent_listener,  // a plain-HTTP listener that never answers
};

struct TimeoutCase {
  const char* name;
  Peer peer;
  milliseconds read_timeout;
  std::optional<milliseconds> total_timeout;
  bool handler_outlasts_limit;  // on_block sleeps longer than the read time-out
  StreamEnd::How how;
  // Whether the response head must have arrived by the time the stream ends.
  bool head;
  std::string error;  // the start of the failure text; "" when completed
};

// Each row lets one limit decide. In the last one the read time-out is 30 times 2000 ms, a full
// minute, so only the limit of 2000 ms on the whole request can end the stalled body.
const TimeoutCase kTimeoutCases[] = {
    {"a stalled body", Peer::stalled_body, kLimit, std::nullopt, false, StreamEnd::How::failed,
     true, "Read timed out: no data for 2000 ms"},
    {"no response head", Peer::silent_listener, kLimit, std::nullopt, false, StreamEnd::How::failed,
     false, "Read timed out: no response within 2000 ms"},
    {"a slow steady body", Peer::dripping_body, kLimit, std::nullopt, false,
     StreamEnd::How::completed, true, ""},
    {"time spent in the handler", Peer::halves, kLimit, std::nullopt, true,
     StreamEnd::How::completed, true, ""},
    {"the whole-request limit", Peer::stalled_body, 30 * kLimit, kLimit, false,
     StreamEnd::How::failed, true, "Operation timed out after "},
};

// GoogleTest finds this through the argument's namespace and prints the name in place of the raw
// bytes of the struct.
void PrintTo(const TimeoutCase& c, std::ostream* out) {
  *out << c.name;
}

class HttpTimeoutTest : public HttpClientTest, public ::testing::WithParamInterface<TimeoutCase> {
 protected:
  // The URL the case's peer answers at.
  std::string start_peer(Peer peer) {
    // Must run before the client is built, since one case changes the settings. The sizes of the
    // pieces follow from the size of the file.
    const std::uint64_t size = media_bytes().size();
    switch (peer) {
      case Peer::stalled_body:
        add_media_fault(Fault::Kind::stall, 0, kEndlessStall);
        break;
      case Peer::dripping_body:
        // 2000 ms / 100 ms is 20, and 20 * 3 / 2 gives 30 pieces. A body of 300000 bytes goes out
        // in pieces of 10001 and takes about 3 seconds: longer than the limit in all, yet each gap
        // is far below it.
        add_media_fault(Fault::Kind::drip, size / (kLimit / milliseconds(100) * 3 / 2) + 1,
                        milliseconds(100));
        break;
      case Peer::halves:
        // The extra byte makes it exactly two pieces: 300000 bytes split into 150001 and 149999,
        // with a pause of 4000 ms between them.
        add_media_fault(Fault::Kind::drip, size / 2 + 1, 2 * kLimit);
        break;
      case Peer::silent_listener:
        settings.connect_to.clear();
        return silent.url();
    }
    return media_url();
  }

  // Open in every case, though only one connects to it. serve_once() is never called, so the
  // system completes the connection from the backlog and nothing answers.
  LoopbackListener silent;
};

TEST_P(HttpTimeoutTest, ReadAndWholeRequestTimeouts) {
  const TimeoutCase& c = GetParam();
  const std::string url = start_peer(c.peer);
  settings.read_timeout_ms = c.read_timeout.count();
  HttpRequest request = get(url);
  request.total_timeout = c.total_timeout;

  const std::string expected = media_bytes();
  Collected got;
  StreamHandler handler = collect_into(got);
  if (c.handler_outlasts_limit) {
    // The first half is one block, and the rest arrives only after the
    // handler has returned from a pause longer than the limit: the idle
    // stretch before it is short, the time since the last byte is not.
    handler.block_bytes = expected.size() / 2 + 1;
    // One minute, so the delay rule never hands over part of a half; only a full block or the end
    // of the body does.
    handler.max_block_delay = 30 * kLimit;
    // Keeps the collecting callback, because the next statement replaces the one in the handler.
    auto collect = handler.on_block;
    handler.on_block = [collect, &got](std::string_view block) {
      // Sleeps 3000 ms before the first block only. The second half comes about 4000 ms after the
      // first, so roughly 1000 ms of real waiting remain, below the limit of 2000 ms. A client
      // that counted from the last byte would fail here.
      if (got.blocks.empty()) std::this_thread::sleep_for(kLimit * 3 / 2);
      return collect(block);
    };
  }
  StreamEnd end = http_client(settings).stream(request, handler);

  EXPECT_EQ(end.how, c.how) << end.error;
  EXPECT_EQ(end.head.has_value(), c.head) << end.error;
  if (end.head) {
    EXPECT_EQ(end.head->status, 200);
  }
  if (c.how == StreamEnd::How::completed) {
    EXPECT_TRUE(same_bytes(got.body(), expected));
    if (c.handler_outlasts_limit) {
      // Two blocks prove that the sleep fell between the halves and not in the middle of one.
      EXPECT_EQ(got.blocks.size(), 2u);
    }
  } else {
    // Only the start is compared, since the text of the whole-request limit goes on with measured
    // figures.
    EXPECT_EQ(end.error.rfind(c.error, 0), 0u) << end.error;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HttpTimeoutTest, ::testing::ValuesIn(kTimeoutCases),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so "a
                           // stalled body" becomes "a_stalled_body". The names must stay distinct
                           // after this change. The cast is needed because std::isalnum is
                           // undefined for negative char values.
                           std::string name;
                           for (const char ch : std::string(info.param.name)) {
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           }
                           return name;
                         });

// Tries the file URL directly and as the target of a redirect, each with the configured client and
// with the one used for unusable settings, and each through both send() and stream().
TEST_F(HttpClientTest, FileUrlsAreNeverRead) {
  const std::string secret = "local secret";
  sandbox.write_file("secret.txt", secret);
  const std::string file_url = "file://" + sandbox.path("secret.txt").string();
  Fault redirect;
  redirect.kind = Fault::Kind::redirect;
  redirect.path_prefix = "/probe";
  redirect.times = 0;
  redirect.location = file_url;
  server.add_fault(redirect);

  ServiceSettings unusable = settings;  // falls back to libcurl's defaults
  unusable.read_timeout_ms = -1;
  const struct {
    const char* name;
    const ServiceSettings* settings;
    std::string url;
  } cases[] = {
      {"direct", &settings, file_url},
      {"redirect", &settings, kProbeUrl},
      {"direct, default client", &unusable, file_url},
      {"redirect, default client", &unusable, kProbeUrl},
  };
  for (const auto& c : cases) {
    const HttpClient client = http_client(*c.settings);
    Result<HttpResponse> got = client.send(get(c.url));
    EXPECT_FALSE(got.ok()) << c.name;
    Collected streamed;
    StreamEnd end = client.stream(get(c.url), collect_into(streamed));
    EXPECT_EQ(end.how, StreamEnd::How::failed) << c.name;
    // The redirect did have a head of its own, but it is not the final one and so must not be
    // reported.
    EXPECT_FALSE(end.head.has_value()) << c.name;
    EXPECT_EQ(streamed.body().find(secret), std::string::npos) << c.name;
  }
}

// A negative read time-out makes the settings unusable. The listener speaks plain HTTP, so the
// request needs neither the test CA nor connect_to.
TEST_F(HttpClientTest, UnusableSettingsFallBackToThePlainDefaultClient) {
  LoopbackListener listener;
  listener.serve_once("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  ServiceSettings unusable = settings;
  unusable.read_timeout_ms = -1;
  unusable.connect_to.clear();
  Result<HttpResponse> got = http_client(unusable).send(get(listener.url()));
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(got->body, "ok");
  const std::string request = listener.request();
  EXPECT_NE(request.find("GET / HTTP/"), std::string::npos) << request;
  // The configured user agent is missing from the request, which shows that the default client
  // sent it.
  EXPECT_EQ(request.find(settings.user_agent()), std::string::npos) << request;
}

// Stopping is no failure: the error stays empty and the head is kept. After the first false no
// further callback may come, which the counts of heads and blocks check.
TEST_F(HttpClientTest, StreamStopsWhenTheHandlerSaysSo) {
  struct Case {
    const char* name;
    bool stop_at_head;
  };
  for (const Case c : {Case{"at head", true}, Case{"after a block", false}}) {
    Collected got;
    StreamHandler handler = collect_into(got);
    handler.on_head = [&](const HttpResponse& head) {
      ++got.heads;
      return !c.stop_at_head;
    };
    handler.on_block = [&](std::string_view block) {
      got.blocks.emplace_back(block);
      return false;
    };
    StreamEnd end = http_client(settings).stream(get(media_url()), handler);
    EXPECT_EQ(end.how, StreamEnd::How::stopped) << c.name;
    EXPECT_TRUE(end.error.empty()) << c.name;
    ASSERT_TRUE(end.head.has_value()) << c.name;
    EXPECT_EQ(end.head->status, 200) << c.name;
    EXPECT_EQ(got.heads, 1) << c.name;
    EXPECT_EQ(got.blocks.size(), c.stop_at_head ? 0u : 1u) << c.name;
  }
}

// The exception must not escape from stream(); its text becomes the error of the stream. The head
// is present even when on_head itself throws, as it had been received by then.
TEST_F(HttpClientTest, HandlerThatThrowsFailsTheStream) {
  struct Case {
    const char* name;
    bool throw_at_head;
  };
  for (const Case c : {Case{"at head", true}, Case{"at a block", false}}) {
    StreamHandler handler;
    handler.on_head = [&](const HttpResponse&) {
      if (c.throw_at_head) throw std::runtime_error("bad head");
      return true;
    };
    handler.on_block = [](std::string_view) -> bool { throw std::runtime_error("bad block"); };
    StreamEnd end = http_client(settings).stream(get(media_url()), handler);
    EXPECT_EQ(end.how, StreamEnd::How::failed) << c.name;
    EXPECT_EQ(end.error, c.throw_at_head ? "bad head" : "bad block") << c.name;
    EXPECT_TRUE(end.head.has_value()) << c.name;
  }
}

TEST_F(HttpClientTest, BodyCutShortIsAFailedStreamWithItsHead) {
  const std::string expected = media_bytes();
  for (Fault::Kind kind : {Fault::Kind::drop_after, Fault::Kind::short_body}) {
    // Without this the fault of the first round could answer the second one too.
    server.clear_faults();
    add_media_fault(kind, 1000, milliseconds(0));
    Collected c;
    StreamEnd end = http_client(settings).stream(get(media_url()), collect_into(c));
    EXPECT_EQ(end.how, StreamEnd::How::failed) << static_cast<int>(kind);
    ASSERT_TRUE(end.head.has_value());
    EXPECT_EQ(end.head->status, 200);
    EXPECT_FALSE(end.error.empty());
    // What arrived before the cut is still handed over: exactly the first 1000 bytes, neither
    // dropped nor padded.
    EXPECT_TRUE(same_bytes(c.body(), expected.substr(0, 1000)));
  }
}

TEST_F(HttpClientTest, TlsPeerAndHostAreVerified) {
  ServiceSettings no_test_ca = settings;
  no_test_ca.ca_file.clear();
  const struct {
    const char* name;
    const ServiceSettings* settings;
    std::string url;
  } cases[] = {
      {"without the test CA", &no_test_ca, kProbeUrl},
      {"host not in the certificate", &settings, "https://orvelle.invalid/probe"},
  };
  for (const auto& c : cases) {
    Result<HttpResponse> got = http_client(*c.settings).send(get(c.url));
    ASSERT_FALSE(got.ok()) << c.name;
    EXPECT_NE(got.error().find("SSL"), std::string::npos) << c.name << ": " << got.error();
  }
  // The failure comes during the handshake, before any request line or header is sent.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpClientTest, GatheredBlocksReachTheRequestedSize) {
  const std::string expected = media_bytes();
  Collected c;
  StreamHandler handler = collect_into(c);
  handler.block_bytes = 64 * 1024;
  StreamEnd end = http_client(settings).stream(get(media_url()), handler);
  ASSERT_EQ(end.how, StreamEnd::How::completed) << end.error;
  EXPECT_TRUE(same_bytes(c.body(), expected));
  ASSERT_FALSE(c.blocks.empty());
  // The last block holds whatever is left and may be smaller, so the loop leaves it out. The
  // others may exceed 64 KiB but not fall short of it.
  for (std::size_t i = 0; i + 1 < c.blocks.size(); ++i) EXPECT_GE(c.blocks[i].size(), 64u * 1024);
}

TEST_F(HttpClientTest, GatheredBlocksStillFlowWhenDataIsSlow) {
  const std::string expected = media_bytes();
  // The body goes out in ten pieces with 50 ms between them: 300000 bytes make pieces of 30001.
  // That pause is longer than the 10 ms a block may wait, so gathered data has to be handed over
  // on time alone.
  add_media_fault(Fault::Kind::drip, expected.size() / 10 + 1, milliseconds(50));
  Collected c;
  StreamHandler handler = collect_into(c);
  handler.block_bytes = expected.size() + 1;  // never full
  handler.max_block_delay = milliseconds(10);
  StreamEnd end = http_client(settings).stream(get(media_url()), handler);
  ASSERT_EQ(end.how, StreamEnd::How::completed) << end.error;
  EXPECT_TRUE(same_bytes(c.body(), expected));
  // Gathering by size alone would give a single block at the end. The exact number depends on
  // timing, so only the lower bound is checked.
  EXPECT_GE(c.blocks.size(), 2u);
}

TEST_F(HttpClientTest, ClientsOnSeveralThreadsAreIndependent) {
  // The first requests of a process race to start libcurl and load the CAs.
  const std::string expected = media_bytes();
  // One string per thread, and the vector is never resized, so the references held by the threads
  // stay valid and no lock is needed.
  std::vector<std::string> bodies(4);
  std::vector<std::thread> threads;
  for (std::string& body : bodies) {
    threads.emplace_back([&] {
      Result<HttpResponse> got = http_client(settings).send(get(media_url()));
      // A failed request leaves its error text here, which then fails the comparison with the
      // expected bytes.
      body = got.ok() ? got->body : got.error();
    });
  }
  for (std::thread& t : threads) t.join();
  for (const std::string& body : bodies) EXPECT_TRUE(same_bytes(body, expected));
  EXPECT_EQ(server.requests().size(), bodies.size());
}

}  // namespace
}  // namespace orv
