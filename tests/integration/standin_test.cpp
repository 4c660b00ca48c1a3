// The stand-in service on its own: hosts, sign-in, catalogs, file bytes,
// artwork signatures and the faults the client's tests rely on.
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "standin/standin.h"
#include "support/sandbox.h"

namespace orv::standin {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// The server is configured with these keys and the tests use the same ones as a client, so a
// request or signature made with another value must be refused.
constexpr const char* kAppKey = "TestAppKey-0123456789_abcdefghijk";
constexpr const char* kSigningKey = "Test_Signing_Key_0123456789abcde";
constexpr const char* kProgram = "orvelle-test-program";
// Video 71011 of posting 5101 ("Sunday Service") of the posting-mode studio.
constexpr const char* kMediaHost = "harborlight.orvelle.test";
// The title part has an underscore where the catalog title has a space, and it must match for the
// server to find the file.
constexpr const char* kVideoPath =
    "/5101/controller/link/action/podcast/type/video_Sunday_Service/id/71011.mp4";

Options test_options() {
  Options o;
  o.cert_file = std::string(ORV_TEST_STANDIN_DIR) + "/server.pem";
  o.key_file = std::string(ORV_TEST_STANDIN_DIR) + "/server-key.pem";
  o.app_key = kAppKey;
  o.storage_signing_key = kSigningKey;
  o.program_key = kProgram;
  return o;
}

// Computes HMAC-SHA256 independently of the server, so the artwork test checks the signature
// scheme and not just that the server agrees with itself. The result is 64 lower-case hex digits,
// two for each of the 32 digest bytes.
std::string hmac_hex(const std::string& key, const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest, &length);
  std::string hex;
  // Two hex digits and the terminating zero that snprintf writes.
  char byte[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(byte, sizeof byte, "%02x", digest[i]);
    hex += byte;
  }
  return hex;
}

// What bytes means depends on the kind: the length at which drop_after and short_body end the
// body, the distance by which misplaced_range starts too early, or the piece size of drip. Fields
// not listed here, such as status, times and location, keep their defaults until a test sets them.
Fault make_fault(Fault::Kind kind, std::string prefix, std::uint64_t bytes = 0,
                 std::chrono::milliseconds delay = 0ms) {
  Fault f;
  f.kind = kind;
  f.path_prefix = std::move(prefix);
  f.bytes = bytes;
  f.delay = delay;
  return f;
}

// What one request received, including a body cut short by the server.
struct Received {
  // Stays 0 if no response head ever arrived, which tells a failed connection from a body that
  // broke off.
  int status = 0;
  httplib::Headers headers;
  std::string body;
  // True when the client library reported success for the whole exchange. A body that ends before
  // its announced length leaves it false.
  bool complete = false;
};

class StandinTest : public ::testing::Test {
 protected:
  // The server is already started when the fixture is constructed, where a test cannot be failed
  // with a message, so the check happens here.
  void SetUp() override { ASSERT_TRUE(server->listening()) << server->error(); }

  // Connects to the loopback address whatever host is being tested. The Host header alone selects
  // the virtual host, so no name lookup is needed. Each call makes a new client and with it a new
  // connection, and reads the port afresh, which matters for the test that replaces the server.
  std::unique_ptr<httplib::SSLClient> client(std::chrono::seconds read_timeout = 20s) {
    auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", server->port());
    c->set_ca_cert_path((std::string(ORV_TEST_STANDIN_DIR) + "/ca.pem").c_str());
    c->enable_server_certificate_verification(true);
    c->set_read_timeout(read_timeout);
    return c;
  }

  // Receives through callbacks instead of taking the finished response, because the library
  // returns no response when the transfer fails. Status, headers and the bytes received so far
  // survive a cut body this way. The headers are taken by value since Host is added to them.
  Received get(const std::string& host, const std::string& path, httplib::Headers headers = {},
               std::chrono::seconds read_timeout = 20s) {
    headers.emplace("Host", host);
    Received r;
    auto result = client(read_timeout)
                      ->Get(
                          path.c_str(), headers,
                          [&](const httplib::Response& head) {
                            r.status = head.status;
                            r.headers = head.headers;
                            // Returning true tells the library to go on; false would cancel the
                            // transfer.
                            return true;
                          },
                          [&](const char* data, size_t n) {
                            r.body.append(data, n);
                            return true;
                          });
    r.complete = static_cast<bool>(result);
    return r;
  }

  // Returns the library's own result, which is empty if the request failed. Test it before using
  // -> on it.
  httplib::Result post(const std::string& host, const std::string& path, const Json& body,
                       httplib::Headers headers = {}) {
    headers.emplace("Host", host);
    return client()->Post(path.c_str(), headers, body.dump(), "application/json");
  }

  // Fetches a catalog as the given account, with query either empty or starting with "?". A wrong
  // status fails the test but does not stop it, and parsing with exceptions off yields a discarded
  // value for a bad body instead of throwing.
  Json catalog(const std::string& query, const std::string& email = sample::kDemoEmail) {
    Received r = get("api.orvelle.test", "/app/download/catalog" + query,
                     {{"X-BRX-SESSION", *server->session_for(email)}});
    EXPECT_EQ(r.status, 200) << r.body;
    return Json::parse(r.body, nullptr, false);
  }

  // Held by pointer so that a test can destroy the server midway or put one with other options in
  // its place.
  std::unique_ptr<Server> server = std::make_unique<Server>(test_options());
};

TEST_F(StandinTest, RoutesByHostName) {
  // The host decides before the path does: the same search gives 200 on the API host and 404 on
  // the auth host. Case and a port in the Host header do not matter, nor does the case of the
  // search text. The video path exists under its own studio's host and is unknown under another's.
  struct Case {
    const char* host;
    std::string path;
    int status;
  } cases[] = {
      {"api.orvelle.test", "/app/searchStudio?query=HARBOR", 200},
      {"API.Orvelle.Test:443", "/app/searchStudio?query=harbor", 200},
      {"auth.orvelle.test", "/app/searchStudio?query=harbor", 404},
      {"nowhere.orvelle.test", "/app/searchStudio?query=harbor", 404},
      {"updates.orvelle.test", std::string("/api/programs/latest/") + kProgram, 200},
      {"updates.orvelle.test", "/api/programs/latest/another-program", 404},
      {kMediaHost, kVideoPath, 200},
      {"northwind.orvelle.test", kVideoPath, 404},
  };
  for (const auto& c : cases) {
    Received r = get(c.host, c.path);
    EXPECT_EQ(r.status, c.status) << c.host << c.path;
  }
  Json found = Json::parse(get("api.orvelle.test", "/app/searchStudio?query=harbor").body);
  ASSERT_EQ(found["result"].size(), 1u);
  EXPECT_EQ(found["result"][0],
            (Json{{"id", 1001}, {"organization", "Harbor Light Studio"}, {"url", "harborlight"}}));
}

TEST_F(StandinTest, SignsInOnTheAuthHostOrTheLegacyEndpoint) {
  Json demo = {
      {"email", sample::kDemoEmail}, {"password", sample::kDemoPassword}, {"platform", "desktop"}};
  Json legacy = {{"email", sample::kLegacyEmail}, {"password", sample::kLegacyPassword}};
  httplib::Headers app_key = {{"X-BRX-APP-KEY", kAppKey}};

  auto ok = post("auth.orvelle.test", "/api/auth/login", demo, app_key);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  Json body = Json::parse(ok->body);
  EXPECT_EQ(body["session_id"], *server->session_for(sample::kDemoEmail));
  EXPECT_EQ(body["user"]["name"], "Dana Demo");

  // The account and password are right here, so the 401 comes from the app key alone.
  auto wrong_key = post("auth.orvelle.test", "/api/auth/login", demo, {{"X-BRX-APP-KEY", "x"}});
  EXPECT_EQ(wrong_key->status, 401);
  // With the platform added, this request has the same form as the accepted one and differs in the
  // account, which the auth host does not know.
  Json legacy_on_auth = legacy;
  legacy_on_auth["platform"] = "desktop";
  auto refused = post("auth.orvelle.test", "/api/auth/login", legacy_on_auth, app_key);
  EXPECT_EQ(refused->status, 401);
  EXPECT_EQ(Json::parse(refused->body), (Json{{"error", "Invalid credentials"}}));

  auto old = post("api.orvelle.test", "/app/download/legacy-login", legacy);
  EXPECT_EQ(old->status, 200);
  EXPECT_EQ(Json::parse(old->body)["user"],
            (Json{{"email", sample::kLegacyEmail}, {"name", "Lee Legacy"}}));
  // The reverse case: an account of the auth host is unknown to the legacy endpoint. That endpoint
  // reports under "message", where the auth host uses "error", and the client has to read both.
  Json demo_on_legacy = {{"email", sample::kDemoEmail}, {"password", sample::kDemoPassword}};
  auto unknown = post("api.orvelle.test", "/app/download/legacy-login", demo_on_legacy);
  EXPECT_EQ(unknown->status, 401);
  EXPECT_EQ(Json::parse(unknown->body), (Json{{"message", "Invalid email or password"}}));

  // Requests are recorded as received.
  auto records = server->requests();
  // Five posts were made above, and the refused ones count too. Record 0 is the first accepted
  // sign-in.
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0].method, "POST");
  EXPECT_EQ(records[0].host, "auth.orvelle.test");
  EXPECT_EQ(records[0].path, "/api/auth/login");
  // Sent as X-BRX-APP-KEY and looked up in lower case, so the lookup must ignore case.
  EXPECT_EQ(records[0].header("x-brx-app-key"), kAppKey);
  EXPECT_EQ(Json::parse(records[0].body), demo);
}

TEST_F(StandinTest, DescribesTheLinkedStudioOrTheOneAsked) {
  Json own = catalog("");
  EXPECT_EQ(own["studio"]["id"], sample::kPostingStudioId);
  // The two kinds of studio are told apart by their keys: a posting studio has "playlists", a
  // files studio has "files".
  EXPECT_TRUE(own.contains("playlists") && !own.contains("files"));
  Json files = catalog("?studioId=1002");
  EXPECT_EQ(files["studio"]["url"], sample::kFilesStudioUrl);
  EXPECT_TRUE(files["files"].is_array());
  EXPECT_EQ(server->requests().back().query, "studioId=1002");

  // No session gives 401. With a valid session, 404 means that there is no such studio, or that
  // the account has none linked and the request named none.
  EXPECT_EQ(get("api.orvelle.test", "/app/download/catalog").status, 401);
  auto session = *server->session_for(sample::kDemoEmail);
  EXPECT_EQ(
      get("api.orvelle.test", "/app/download/catalog?studioId=4242", {{"X-BRX-SESSION", session}})
          .status,
      404);
  auto no_studio = *server->session_for(sample::kNoStudioEmail);
  EXPECT_EQ(get("api.orvelle.test", "/app/download/catalog", {{"X-BRX-SESSION", no_studio}}).status,
            404);
}

TEST_F(StandinTest, ServesMediaWithTheAnnouncedSizeAndRanges) {
  Json video = catalog("")["postings"]["5101"]["videos"][0];
  ASSERT_EQ(video["id"], 71011);
  std::uint64_t size = video["size"].get<std::uint64_t>();
  // Calculated from host and path without a request. It must be as long as the catalog says, or
  // the size checks below would mean nothing.
  std::string expected = expected_bytes(kMediaHost, kVideoPath);
  ASSERT_EQ(expected.size(), size);

  Received whole = get(kMediaHost, kVideoPath);
  EXPECT_EQ(whole.status, 200);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole binary bodies.
  EXPECT_TRUE(whole.body == expected);

  // An open range runs to the last byte. Positions count from 0 and the end is inclusive, hence
  // size - 1: a file of 5000 bytes would answer "bytes 1000-4999/5000" and send 4000 bytes.
  Received tail = get(kMediaHost, kVideoPath, {{"Range", "bytes=1000-"}});
  EXPECT_EQ(tail.status, 206);
  auto content_range = tail.headers.find("Content-Range");
  ASSERT_NE(content_range, tail.headers.end());
  EXPECT_EQ(content_range->second,
            "bytes 1000-" + std::to_string(size - 1) + "/" + std::to_string(size));
  EXPECT_TRUE(tail.body == expected.substr(1000));

  // The last byte is at size - 1, so a range starting at size is the first that cannot be
  // satisfied.
  Received beyond = get(kMediaHost, kVideoPath, {{"Range", "bytes=" + std::to_string(size) + "-"}});
  EXPECT_EQ(beyond.status, 416);

  // A path whose title part differs from the catalog's is not the media's URL.
  std::string wrong_title = kVideoPath;
  // 14 is the length of "Sunday_Service", and the replacement is just as long, so the underscore
  // is the sole change.
  wrong_title.replace(wrong_title.find("Sunday_Service"), 14, "Sunday Service");
  EXPECT_EQ(get(kMediaHost, wrong_title).status, 404);
}

TEST_F(StandinTest, HandsOutStorageUrlsForStoredFiles) {
  Json entry = catalog("?studioId=1002", sample::kLegacyEmail)["files"][0];
  auto session = *server->session_for(sample::kLegacyEmail);
  // A stored file has no fixed address in the catalog. The client posts its key together with the
  // session and receives a URL on the storage host.
  auto answer = post("api.orvelle.test", "/app/download/url", {{"key", entry["key"]}},
                     {{"X-BRX-SESSION", session}});
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200) << answer->body;
  std::string url = Json::parse(answer->body)["url"];
  std::string prefix = "https://storage.orvelle.test";
  ASSERT_EQ(url.substr(0, prefix.size()), prefix);
  // The test client takes host and path separately, so the scheme and host are cut off. Anything
  // after the path stays, as it is part of what was handed out.
  std::string path = url.substr(prefix.size());

  // No session header is sent: the URL is enough to fetch the file.
  Received file = get("storage.orvelle.test", path);
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(file.body.size(), entry["size"].get<std::uint64_t>());
  EXPECT_TRUE(file.body == expected_bytes("storage.orvelle.test", path));

  auto unknown = post("api.orvelle.test", "/app/download/url", {{"key", "no/such/key"}},
                      {{"X-BRX-SESSION", session}});
  EXPECT_EQ(unknown->status, 404);
}

TEST_F(StandinTest, ServesArtworkOnlyWithTheRightSignature) {
  Json posting = catalog("")["postings"]["5101"];
  std::string storage_path =
      "/0-0-0/content/media/1001/artwork/" + posting["artwork_path"].get<std::string>();
  // The signature covers the folder up to and including the last slash, not the file name. For
  // "/a/b/c.jpg" the signed text would be "/a/b/".
  std::string signed_part = storage_path.substr(0, storage_path.rfind('/') + 1);
  // The server expects the first 32 of the 64 hex digits, placed as the first path segment.
  std::string signature = hmac_hex(kSigningKey, signed_part).substr(0, 32);

  Received good = get("storage.orvelle.test", "/" + signature + storage_path);
  EXPECT_EQ(good.status, 200);
  EXPECT_FALSE(good.body.empty());
  std::string forged = signature;
  // Picks a digit that is sure to differ, so the forged signature can never equal the right one by
  // chance.
  forged[0] = forged[0] == 'a' ? 'b' : 'a';
  EXPECT_EQ(get("storage.orvelle.test", "/" + forged + storage_path).status, 403);
}

TEST_F(StandinTest, FaultsShapeTheBody) {
  const std::string expected = expected_bytes(kMediaHost, kVideoPath);
  const std::uint64_t all = expected.size();
  // Each row names a fault, the range asked for, and the slice of the file that must arrive. With
  // short_body, "bytes=100-" yields 5000 bytes from offset 100. With misplaced_range a shift of 40
  // makes the body start at 60 although 100 was asked for, and its length is still all - 100, so
  // length alone does not reveal it.
  struct Case {
    const char* name;
    Fault fault;
    const char* range;
    int status;
    std::uint64_t from, count;
    // False where the body ends before its announced length. A 416 with an empty body is a
    // complete response.
    bool complete;
  } cases[] = {
      {"drop_after", make_fault(Fault::Kind::drop_after, "/5101/", 1000), nullptr, 200, 0, 1000,
       false},
      {"short_body", make_fault(Fault::Kind::short_body, "/", 5000), "bytes=100-", 206, 100, 5000,
       false},
      {"ignore_range", make_fault(Fault::Kind::ignore_range, "/"), "bytes=100-", 200, 0, all, true},
      {"range_416", make_fault(Fault::Kind::range_416, "/"), "bytes=100-", 416, 0, 0, true},
      {"misplaced_range", make_fault(Fault::Kind::misplaced_range, "/", 40), "bytes=100-", 206, 60,
       all - 100, true},
      {"no_length", make_fault(Fault::Kind::no_length, "/"), nullptr, 200, 0, all, true},
      {"drip", make_fault(Fault::Kind::drip, "/", 64 * 1024, 1ms), nullptr, 200, 0, all, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server->add_fault(c.fault);
    httplib::Headers headers;
    // A null range means that the header is not sent at all.
    if (c.range != nullptr) headers.emplace("Range", c.range);
    Received r = get(kMediaHost, kVideoPath, headers);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.complete, c.complete);
    EXPECT_EQ(r.body.size(), c.count);
    // For the 416 row this compares two empty strings, since count is 0.
    EXPECT_TRUE(r.body == expected.substr(c.from, c.count));
    // Even the shortened bodies announce a length, which is how a client can notice the cut.
    // no_length is the one row without the header.
    EXPECT_EQ(r.headers.count("Content-Length"), c.fault.kind == Fault::Kind::no_length ? 0u : 1u);
    // Used up: the next request is served normally.
    EXPECT_EQ(get(kMediaHost, kVideoPath).body.size(), all);
  }
}

// Files go with a strong ETag and a Last-Modified; "If-Range" with either
// keeps the range, anything else gets the whole file. A revised file has
// other bytes of the same size and other validators, until faults are cleared.
TEST_F(StandinTest, FilesCarryValidatorsAndHonourIfRange) {
  // Taken before any fault is set, so these are the validators of the unrevised file.
  const Server::Validators original = server->validators(kMediaHost, kVideoPath);
  const std::string bytes = expected_bytes(kMediaHost, kVideoPath);
  Received plain = get(kMediaHost, kVideoPath);
  EXPECT_EQ(plain.headers.find("ETag")->second, original.etag);
  EXPECT_EQ(plain.headers.find("Last-Modified")->second, original.last_modified);
  // An ETag that begins with the quote is a strong one; a weak one would begin with W/.
  EXPECT_EQ(original.etag.front(), '"');
  EXPECT_EQ(original.last_modified.substr(original.last_modified.size() - 4), " GMT");

  // If-Range asks for a strong comparison, so the weak form of the right ETag does not match and
  // the whole file comes with status 200.
  const struct {
    const char* name;
    std::string if_range;
    int status;
  } cases[] = {
      {"same ETag", original.etag, 206},
      {"same date", original.last_modified, 206},
      {"other ETag", "\"other\"", 200},
      {"weak form of the ETag", "W/" + original.etag, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Received r = get(kMediaHost, kVideoPath, {{"Range", "bytes=100-"}, {"If-Range", c.if_range}});
    EXPECT_EQ(r.status, c.status);
    // A 206 must hold the file from byte 100, a 200 the file from its start.
    EXPECT_TRUE(r.body == bytes.substr(c.status == 206 ? 100 : 0));
  }

  // While this fault applies, the file carries the weak tag, and even its strong form in If-Range
  // no longer keeps the range.
  server->add_fault(make_fault(Fault::Kind::weak_etag, "/"));
  Received weak =
      get(kMediaHost, kVideoPath, {{"Range", "bytes=100-"}, {"If-Range", original.etag}});
  EXPECT_EQ(weak.headers.find("ETag")->second, "W/" + original.etag);
  EXPECT_EQ(weak.status, 200);

  // The request that triggers the revision is still served the old bytes. A client thus gets the
  // first file, and finds another in its place when it comes back.
  server->add_fault(make_fault(Fault::Kind::revise, "/5101/"));
  EXPECT_TRUE(get(kMediaHost, kVideoPath).body == bytes);  // replaced after this request
  const Server::Validators revised = server->validators(kMediaHost, kVideoPath);
  EXPECT_NE(revised.etag, original.etag);
  EXPECT_NE(revised.last_modified, original.last_modified);
  // A client resuming with the old ETag gets the whole new file, not a range to append to its old
  // bytes.
  Received now =
      get(kMediaHost, kVideoPath, {{"Range", "bytes=100-"}, {"If-Range", original.etag}});
  EXPECT_EQ(now.status, 200);
  EXPECT_EQ(now.headers.find("ETag")->second, revised.etag);
  EXPECT_EQ(now.body.size(), bytes.size());
  EXPECT_FALSE(now.body == bytes);
  // The server's own expected_bytes follows the revision, while the free function used for bytes
  // describes the unrevised file.
  EXPECT_TRUE(now.body == server->expected_bytes(kMediaHost, kVideoPath));

  // Here the outdated ETag gets a 206 with bytes of the revised file. Appending them to old data
  // would mix two files, and the status gives no hint of it.
  server->add_fault(make_fault(Fault::Kind::ignore_if_range, "/5101/"));
  Received ignored =
      get(kMediaHost, kVideoPath, {{"Range", "bytes=100-"}, {"If-Range", original.etag}});
  EXPECT_EQ(ignored.status, 206);
  EXPECT_TRUE(ignored.body == now.body.substr(100));

  // Also takes back the revision, so the original bytes return.
  server->clear_faults();
  EXPECT_TRUE(get(kMediaHost, kVideoPath).body == bytes);
}

TEST_F(StandinTest, ReplacingFaultsApplyToApiPathsForTheirCount) {
  Fault unavailable = make_fault(Fault::Kind::status, "/app/searchStudio");
  unavailable.status = 503;
  // The fault answers two matching requests and is then gone, so the third search succeeds.
  unavailable.times = 2;
  server->add_fault(unavailable);
  EXPECT_EQ(get("api.orvelle.test", "/app/searchStudio?query=a").status, 503);
  EXPECT_EQ(get("api.orvelle.test", "/app/searchStudio?query=a").status, 503);
  EXPECT_EQ(get("api.orvelle.test", "/app/searchStudio?query=a").status, 200);

  Fault moved = make_fault(Fault::Kind::redirect, "/app/download/catalog");
  moved.location = "file:///etc/passwd";
  // The catalog request below has no session and would get a 401. The 302 shows that a replacing
  // fault answers before the session is looked at.
  server->add_fault(moved);
  Received redirected = get("api.orvelle.test", "/app/download/catalog");
  EXPECT_EQ(redirected.status, 302);
  // The location is passed on unchanged, and the test client does not follow redirects by default,
  // so the 302 itself can be examined.
  EXPECT_EQ(redirected.headers.find("Location")->second, "file:///etc/passwd");

  Fault html = make_fault(Fault::Kind::body, "/app/download/catalog");
  html.status = 200;
  html.body = "<html>not json</html>";
  html.content_type = "text/html";
  server->add_fault(html);
  Received page = get("api.orvelle.test", "/app/download/catalog");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, html.body);
  EXPECT_EQ(page.headers.find("Content-Type")->second, "text/html");
}

TEST_F(StandinTest, StallHoldsOneResponseWithoutBlockingOthers) {
  // The stall lasts 60 seconds and the waiting client allows 120, so the client's own timeout
  // cannot be what ends the wait.
  server->add_fault(make_fault(Fault::Kind::stall, "/5101/", 0, 60s));
  Received stalled;
  std::thread waiting([&] { stalled = get(kMediaHost, kVideoPath, {}, 120s); });
  // Once the request is recorded, the stalled call is under way before the second one is made. The
  // thread has also finished reading the port from server by then, which must happen before the
  // pointer is reset.
  ASSERT_TRUE(test::wait_for([&] { return !server->requests().empty(); }));

  Received other = get("api.orvelle.test", "/app/searchStudio?query=harbor");
  EXPECT_EQ(other.status, 200);
  EXPECT_TRUE(other.complete);

  // Stopping the server ends the stall at once and cuts the response.
  server.reset();
  // The thread writes to stalled, so it may be read only after the join.
  waiting.join();
  EXPECT_EQ(stalled.status, 200);  // the head came before the stall
  EXPECT_FALSE(stalled.complete);
  EXPECT_TRUE(stalled.body.empty());
}

// The demo's realistic media: the same files, each `media_scale` times its
// usual size, announced, served whole and by range with those sizes. (Paced
// delivery is the drip fault's delivery; its speed is not timed here.)
TEST_F(StandinTest, ScaledMediaKeepTheirAnnouncedSizesAndBytes) {
  constexpr std::uint64_t kScale = 48;
  // Must be read before the server is replaced, as it is the yardstick for the scaled one.
  const Json usual = catalog("");
  Options o = test_options();
  o.media_scale = kScale;
  o.pace_bytes_per_second = 400 * 1024 * 1024;
  // The new server is constructed before the old one is released. Later calls reach it because
  // client() asks for the port each time.
  server = std::make_unique<Server>(o);
  ASSERT_TRUE(server->listening()) << server->error();
  const Json scaled = catalog("");

  const std::uint64_t total = scaled["stats"]["total_bytes"].get<std::uint64_t>();
  // Exact equality means that each size is multiplied without rounding. The count of files stays
  // the same.
  EXPECT_EQ(total, kScale * usual["stats"]["total_bytes"].get<std::uint64_t>());
  // Shifting by 20 turns the numbers into MiB, so the total must lie between 200 and 450 MiB. At a
  // scale of 48 the usual catalog therefore has to hold between about 4.2 and 9.4 MiB, and adding
  // sample media can break this bound.
  EXPECT_GT(total, 200u << 20);
  EXPECT_LT(total, 450u << 20);
  EXPECT_EQ(scaled["stats"]["total_files"], usual["stats"]["total_files"]);

  const Json video = scaled["postings"]["5101"]["videos"][0];
  ASSERT_EQ(video["id"], 71011);
  const std::uint64_t size = video["size"].get<std::uint64_t>();
  EXPECT_EQ(size, kScale * usual["postings"]["5101"]["videos"][0]["size"].get<std::uint64_t>());
  // Asks this server because the free function takes just host and path and cannot know the scale.
  const std::string expected = server->expected_bytes(kMediaHost, kVideoPath);
  ASSERT_EQ(expected.size(), size);
  Received whole = get(kMediaHost, kVideoPath);
  EXPECT_EQ(whole.status, 200);
  EXPECT_TRUE(whole.complete);
  EXPECT_TRUE(whole.body == expected);
  // Fetches the last 5000 bytes, where an offset still counted in unscaled sizes would show.
  Received tail =
      get(kMediaHost, kVideoPath, {{"Range", "bytes=" + std::to_string(size - 5000) + "-"}});
  EXPECT_EQ(tail.status, 206);
  EXPECT_TRUE(tail.body == expected.substr(size - 5000));
}

}  // namespace
}  // namespace orv::standin
