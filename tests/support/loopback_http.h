// A plain-HTTP server on a free loopback port that answers every request with
// one fixed text (or the texts of a short script, in turn), one connection at
// a time. It notes when each request had arrived and when its answer went out,
// and can hold answers until the test lets them go, so a test orders its steps
// against the client's by conditions rather than by time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orv::test {

// A TCP socket listening on a free port of 127.0.0.1; fd is -1 (and port 0)
// when that failed.
struct LoopbackSocket {
  int fd = -1;
  int port = 0;
};
LoopbackSocket listen_on_loopback(int backlog);

class LoopbackHttpServer {
 public:
  using Clock = std::chrono::steady_clock;

  // The answer goes out in pieces of `piece_bytes` with `pause` between them
  // (0: all at once), so that a client receives it in several reads.
  explicit LoopbackHttpServer(std::string answer, std::size_t piece_bytes = 0,
                              std::chrono::milliseconds pause = {});
  // The n-th request gets the n-th answer; those after the last get the last.
  explicit LoopbackHttpServer(std::vector<std::string> answers);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  // "http://127.0.0.1:<port><path>"
  std::string url(const std::string& path) const;

  // While held, a request waits for its answer until answer_one() or
  // release() lets it go.
  void hold();
  void answer_one();
  void release();

  std::size_t requests() const;
  // When each request's head had been read.
  std::vector<Clock::time_point> arrivals() const;
  // When each answer began to go out.
  std::vector<Clock::time_point> answers() const;

 private:
  LoopbackHttpServer(std::vector<std::string> answers, std::size_t piece_bytes,
                     std::chrono::milliseconds pause);
  void serve();
  bool serve_one(int connection);
  void send_answer(int connection, const std::string& answer) const;

  int listener_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};                 // written to on stop, so a poll ends
  const std::vector<std::string> script_;  // never empty
  const std::size_t piece_bytes_;
  const std::chrono::milliseconds pause_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  std::size_t allowed_ = 0;  // answers let go while held
  bool stopping_ = false;
  std::vector<Clock::time_point> arrivals_;
  std::vector<Clock::time_point> answers_;
  std::thread thread_;
};

// "HTTP/1.1 <status line>" with an empty body, closing the connection.
std::string empty_answer(const std::string& status_line);
// "HTTP/1.1 200 OK" with `body` and its length, closing the connection.
std::string body_answer(const std::string& body);

}  // namespace orv::test
