#include "support/loopback_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

namespace orv::test {

std::string empty_answer(const std::string& status_line) {
  return "HTTP/1.1 " + status_line + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

std::string body_answer(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

LoopbackSocket listen_on_loopback(int backlog) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, so the system picks a free one, and getsockname writes it back into this
  // address.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  auto* any = reinterpret_cast<sockaddr*>(&address);
  if (fd < 0 || ::bind(fd, any, length) != 0 || ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, any, &length) != 0) {
    if (fd >= 0) ::close(fd);
    return {};
  }
  return {fd, ntohs(address.sin_port)};
}

LoopbackHttpServer::LoopbackHttpServer(std::vector<std::string> answers)
    : LoopbackHttpServer(std::move(answers), 0, {}) {}

LoopbackHttpServer::LoopbackHttpServer(std::string answer, std::size_t piece_bytes,
                                       std::chrono::milliseconds pause)
    : LoopbackHttpServer(std::vector<std::string>{std::move(answer)}, piece_bytes, pause) {}

// An empty script becomes one empty answer, so that script_.size() - 1 in serve_one cannot wrap
// around. Such an answer closes the connection without sending a byte.
LoopbackHttpServer::LoopbackHttpServer(std::vector<std::string> answers, std::size_t piece_bytes,
                                       std::chrono::milliseconds pause)
    : script_(answers.empty() ? std::vector<std::string>{""} : std::move(answers)),
      piece_bytes_(piece_bytes),
      pause_(pause) {
  const LoopbackSocket socket = listen_on_loopback(8);
  listener_ = socket.fd;
  if (listener_ < 0 || pipe(wake_) != 0) {
    ADD_FAILURE() << "cannot listen on loopback";
    return;
  }
  port_ = socket.port;
  thread_ = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  {
    // Set under the lock, so that a held serve_one cannot miss the notification between checking
    // the flag and going to sleep.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // The byte is never read, so the pipe stays readable for every later poll. The descriptors are
  // closed only after the join, when the thread no longer uses them.
  if (wake_[1] >= 0) (void)!write(wake_[1], "x", 1);
  if (thread_.joinable()) thread_.join();
  for (int fd : {listener_, wake_[0], wake_[1]}) {
    if (fd >= 0) close(fd);
  }
}

std::string LoopbackHttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LoopbackHttpServer::hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
  // Starts from the answers already given: after 3 of them the fourth request waits, and
  // answer_one raises the limit to 4 to let just that one through.
  allowed_ = answers_.size();
}

void LoopbackHttpServer::answer_one() {
  {
    std::lock_guard lock(mutex_);
    // Being a count, it also works ahead of time: a call made before the request arrives still
    // lets it through.
    ++allowed_;
  }
  changed_.notify_all();
}

void LoopbackHttpServer::release() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  changed_.notify_all();
}

std::size_t LoopbackHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  // Counts requests whose head arrived in full, including one that is still held.
  return arrivals_.size();
}

std::vector<LoopbackHttpServer::Clock::time_point> LoopbackHttpServer::arrivals() const {
  std::lock_guard lock(mutex_);
  return arrivals_;
}

std::vector<LoopbackHttpServer::Clock::time_point> LoopbackHttpServer::answers() const {
  std::lock_guard lock(mutex_);
  return answers_;
}

void LoopbackHttpServer::serve() {
  while (true) {
    pollfd ready[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(ready, 2, -1) < 0 || (ready[1].revents & POLLIN) != 0) return;
    const int connection = accept(listener_, nullptr, nullptr);
    if (connection < 0) continue;
    const bool go_on = serve_one(connection);
    close(connection);
    if (!go_on) return;
  }
}

// Reads the request head, notes its arrival, waits while held, answers.
// False when the server is stopping.
bool LoopbackHttpServer::serve_one(int connection) {
  std::string request;
  char buffer[4096];
  // The head may come in several reads, and its end may be split between two, so the whole text is
  // searched each time. A request body is not waited for.
  while (request.find("\r\n\r\n") == std::string::npos) {
    pollfd ready[2] = {{connection, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // Watching the wake pipe here too keeps a client that connects and sends nothing from blocking
    // the destructor.
    if (poll(ready, 2, -1) < 0 || (ready[1].revents & POLLIN) != 0) return false;
    const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
    // The client left before its head was complete: no arrival is recorded, and the server goes on
    // to the next connection.
    if (got <= 0) return true;
    request.append(buffer, static_cast<std::size_t>(got));
  }
  std::unique_lock lock(mutex_);
  arrivals_.push_back(Clock::now());
  changed_.wait(lock, [this] { return !held_ || answers_.size() < allowed_ || stopping_; });
  if (stopping_) return false;
  // The last answer repeats: with two in the script, the third request gets index min(2, 1) = 1.
  // The index has to be taken before answers_ grows.
  const std::string& answer = script_[std::min(answers_.size(), script_.size() - 1)];
  answers_.push_back(Clock::now());
  // Sending may pause between pieces, and the test must be able to read the records meanwhile.
  lock.unlock();
  send_answer(connection, answer);
  return true;
}

void LoopbackHttpServer::send_answer(int connection, const std::string& answer) const {
  const std::size_t piece = piece_bytes_ == 0 ? answer.size() : piece_bytes_;
  // With pieces of 4, a 10-byte answer goes out as 4, 4 and 2 bytes, with a pause before the
  // second and third. A short write moves sent only by what was taken.
  for (std::size_t sent = 0; sent < answer.size();) {
    if (sent != 0 && pause_.count() > 0) std::this_thread::sleep_for(pause_);
    const std::size_t n = std::min(piece, answer.size() - sent);
    // MSG_NOSIGNAL turns a closed client into an error return instead of a SIGPIPE that would end
    // the test.
    const ssize_t written = send(connection, answer.data() + sent, n, MSG_NOSIGNAL);
    if (written <= 0) return;
    sent += static_cast<std::size_t>(written);
  }
}

}  // namespace orv::test
