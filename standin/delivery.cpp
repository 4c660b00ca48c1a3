#include "standin/delivery.h"

#include <algorithm>
#include <vector>

#include "standin/paths.h"

namespace orv::standin {
namespace {

// Large blocks keep the per-write cost of TLS and the library small.
constexpr std::uint64_t kBlockBytes = 512 * 1024;

struct ByteRange {
  std::uint64_t first = 0;
  std::optional<std::uint64_t> last;
};

// "bytes=N-" or "bytes=N-M". Other forms (suffix or several ranges) are
// ignored, which HTTP allows: the whole file is sent with 200.
std::optional<ByteRange> parse_range(const std::string& header) {
  std::string_view text = header;
  if (text.substr(0, 6) != "bytes=") return std::nullopt;
  text.remove_prefix(6);
  std::size_t dash = text.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto first = parse_u64(text.substr(0, dash));
  if (!first) return std::nullopt;
  ByteRange range{*first, std::nullopt};
  if (dash + 1 < text.size()) {
    range.last = parse_u64(text.substr(dash + 1));
    if (!range.last || *range.last < *first) return std::nullopt;
  }
  return range;
}

// The bytes to send: a slice of a text or of a generated file.
struct Body {
  std::string text;
  std::optional<GeneratedFile> file;
  std::uint64_t begin = 0;
  std::uint64_t length = 0;

  void read(std::uint64_t offset, char* out, std::size_t n) const {
    if (file) {
      fill_content(*file, begin + offset, out, n);
    } else {
      std::copy_n(text.data() + begin + offset, n, out);
    }
  }
};

// State shared by the provider's successive calls for one response.
struct Stream {
  Body body;
  FaultPlan plan;
  std::shared_ptr<Stopper> stopper;
  std::shared_ptr<std::atomic<std::uint64_t>> file_bytes_sent;
  std::vector<char> buffer;
  bool started = false;

  // Writes the next piece at `offset`; false aborts and closes the connection.
  bool next(std::uint64_t offset, httplib::DataSink& sink) {
    if (!started) {
      started = true;
      if (plan.stall.count() > 0 && !stopper->sleep_for(plan.stall)) return false;
    }
    if (offset >= body.length) return true;
    if (plan.cut_after && offset >= *plan.cut_after) return false;
    std::uint64_t n = std::min(kBlockBytes, body.length - offset);
    if (plan.cut_after) n = std::min(n, *plan.cut_after - offset);
    if (plan.drip_bytes > 0) n = std::min(n, plan.drip_bytes);
    if (buffer.size() < n) buffer.resize(n);
    body.read(offset, buffer.data(), n);
    if (!sink.write(buffer.data(), n)) return false;
    if (body.file) *file_bytes_sent += n;
    bool more = offset + n < body.length;
    return !(plan.drip_bytes > 0 && more && !stopper->sleep_for(plan.drip_delay));
  }
};

// A body that never ends: `pattern` repeated in large blocks until the client
// goes away or the server stops.
void deliver_endless(const std::string& pattern, const std::string& content_type,
                     const std::shared_ptr<Stopper>& stopper, httplib::Response& res) {
  auto block = std::make_shared<std::string>();
  const std::string unit = pattern.empty() ? std::string("x") : pattern;
  while (block->size() < kBlockBytes / 8) *block += unit;
  res.set_chunked_content_provider(
      content_type, [block, stopper](std::size_t, httplib::DataSink& sink) {
        return !stopper->stopping() && sink.write(block->data(), block->size());
      });
}

// Header lines that try the client's limits on a response head.
void add_oversized_headers(const FaultPlan& plan, httplib::Response& res) {
  if (plan.giant_header_bytes > 0) {
    res.set_header("X-Giant", std::string(plan.giant_header_bytes, 'g'));
  }
  const std::string line(1024, 'h');
  for (std::uint64_t n = 0; n * line.size() < plan.many_headers_bytes; ++n) {
    res.set_header("X-Many-" + std::to_string(n), line);
  }
}

using Headers = std::vector<std::pair<std::string, std::string>>;

void refuse_range(std::uint64_t total, int& status, Headers& headers, Body& body) {
  status = 416;
  headers.emplace_back("Content-Range", "bytes */" + std::to_string(total));
  body.length = 0;
}

// The file's validators as sent; the ETag a weak one under `weak_etag`.
std::pair<std::string, std::string> add_validators(const GeneratedFile& file, const FaultPlan& plan,
                                                   Headers& headers) {
  std::string tag = entity_tag(file);
  if (plan.weak_etag) tag = "W/" + tag;
  std::string date = last_modified(file);
  headers.emplace_back("ETag", tag);
  headers.emplace_back("Last-Modified", date);
  return {tag, date};
}

// "If-Range" holds: no such header, or exactly the strong ETag or the date
// sent with the file.
bool if_range_holds(const std::optional<std::string>& if_range,
                    const std::pair<std::string, std::string>& sent) {
  if (!if_range) return true;
  const bool strong = sent.first.rfind("W/", 0) != 0;
  return (strong && *if_range == sent.first) || *if_range == sent.second;
}

// A 206 for `asked`, or for the same length `misplace_by` bytes earlier.
void send_range(const ByteRange& asked, std::uint64_t total, const FaultPlan& plan, int& status,
                Headers& headers, Body& body) {
  const std::uint64_t asked_last = std::min(asked.last.value_or(total - 1), total - 1);
  const std::uint64_t length = asked_last - asked.first + 1;
  const std::uint64_t shift = std::min(plan.misplace_by.value_or(0), asked.first);
  body.begin = asked.first - shift;
  body.length = length;
  status = 206;
  headers.emplace_back("Content-Range", "bytes " + std::to_string(body.begin) + "-" +
                                            std::to_string(body.begin + length - 1) + "/" +
                                            std::to_string(total));
}

}  // namespace

void deliver(Reply reply, const FaultPlan& plan, const std::optional<std::string>& range,
             const std::optional<std::string>& if_range, const std::shared_ptr<Stopper>& stopper,
             const std::shared_ptr<std::atomic<std::uint64_t>>& file_bytes_sent,
             httplib::Response& res) {
  auto stream = std::make_shared<Stream>();
  stream->plan = plan;
  stream->stopper = stopper;
  stream->file_bytes_sent = file_bytes_sent;
  Body& body = stream->body;
  body.file = reply.file;
  body.text = std::move(reply.text);
  std::uint64_t total = body.file ? body.file->size : body.text.size();
  body.length = total;
  int status = reply.status;
  std::pair<std::string, std::string> validators;
  if (body.file && status == 200 && !plan.no_validators) {
    validators = add_validators(*body.file, plan, reply.headers);
  }

  if (range && plan.range_416) {
    refuse_range(total, status, reply.headers, body);
  } else if (range && body.file && status == 200 && !plan.ignore_range &&
             (plan.ignore_if_range || if_range_holds(if_range, validators))) {
    if (auto r = parse_range(*range)) {
      if (r->first >= total) {
        refuse_range(total, status, reply.headers, body);
      } else {
        send_range(*r, total, plan, status, reply.headers, body);
      }
    }
  }

  res.status = status;
  for (const auto& [name, value] : reply.headers) res.set_header(name, value);
  add_oversized_headers(plan, res);
  if (plan.endless) {
    deliver_endless(body.text, reply.content_type, stopper, res);
  } else if (plan.no_length) {
    res.set_chunked_content_provider(reply.content_type,
                                     [stream](std::size_t offset, httplib::DataSink& sink) {
                                       if (!stream->next(offset, sink)) return false;
                                       if (offset >= stream->body.length) sink.done();
                                       return true;
                                     });
  } else if (body.length == 0) {
    // Nothing follows the head, so a stall can only delay the head itself.
    if (plan.stall.count() > 0) stopper->sleep_for(plan.stall);
    res.set_content("", reply.content_type);
  } else {
    res.set_content_provider(body.length, reply.content_type,
                             [stream](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               return stream->next(offset, sink);
                             });
  }
}

}  // namespace orv::standin
