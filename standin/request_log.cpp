/*
 * Turns HTTP requests into plain records and keeps the newest ones up to a fixed capacity, with a
 * mutex guarding the queue.
 */
#include "standin/request_log.h"

#include <algorithm>
#include <cctype>

namespace orv::standin {
namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Names are compared without regard to case; when a header is repeated, the first stored one is
// returned.
std::optional<std::string> RequestRecord::header(const std::string& name) const {
  std::string wanted = lower(name);
  for (const auto& [key, value] : headers) {
    if (lower(key) == wanted) return value;
  }
  return std::nullopt;
}

std::string host_name(const std::string& host_header) {
  std::string host = host_header;
  if (!host.empty() && host.front() == '[') {
    host = host.substr(0, host.find(']') + 1);  // "[::1]:443" keeps "[::1]"
  } else if (std::count(host.begin(), host.end(), ':') == 1) {
    // Exactly one colon marks a port. Several colons without brackets are a bare IPv6 address,
    // which must stay whole.
    host = host.substr(0, host.find(':'));
  }
  if (!host.empty() && host.back() == '.') host.pop_back();
  return lower(host);
}

RequestRecord make_record(const httplib::Request& req) {
  RequestRecord record;
  record.method = req.method;
  record.host = host_name(req.get_header_value("Host"));
  record.path = req.path;
  // The query is cut from the raw target, so it stays exactly as it was sent.
  std::size_t question = req.target.find('?');
  if (question != std::string::npos) record.query = req.target.substr(question + 1);
  record.headers.assign(req.headers.begin(), req.headers.end());
  record.body = req.body;
  return record;
}

void RequestLog::add(RequestRecord record) {
  std::lock_guard lock(mutex_);
  records_.push_back(std::move(record));
  while (records_.size() > capacity_) records_.pop_front();
}

std::vector<RequestRecord> RequestLog::all() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so callers can read it while requests keep arriving.
  return {records_.begin(), records_.end()};
}

void RequestLog::clear() {
  std::lock_guard lock(mutex_);
  records_.clear();
}

}  // namespace orv::standin
