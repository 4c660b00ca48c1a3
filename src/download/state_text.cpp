#include "download/state_text.h"

#include <string_view>

#include "json/json_fields.h"
#include "model/download_state.h"

namespace orv {
namespace {

class PrettyWriter {
 public:
  explicit PrettyWriter(std::string& out) : out_(out) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }

  void key(std::string_view name) {
    next_member();
    out_.push_back('"');
    out_.append(name);
    out_.append("\": ");
    after_key_ = true;
  }

  void string(std::string_view value) {
    next_member();
    json_detail::append_string_text(out_, value);
  }

  // A scalar field of `record`, as the record's field list writes it.
  template <class R>
  void value(const typename JsonFields<R>::Field& field, const R& record) {
    next_member();
    field.append_text(out_, record);
  }

  // A record of scalar fields, every field in its listed order.
  template <JsonRecord R>
  void record(const R& record) {
    begin_object();
    for (const auto& field : json_fields_of<R>().fields()) {
      key(field->name.name_view);
      value(*field, record);
    }
    end_object();
  }

  void null() {
    next_member();
    out_.append("null");
  }

 private:
  void open(char bracket) {
    next_member();
    out_.push_back(bracket);
    ++depth_;
    first_ = true;
  }

  void close(char bracket) {
    --depth_;
    if (!first_) {
      out_.push_back('\n');
      indent();
    }
    out_.push_back(bracket);
    first_ = false;
  }

  // Before every value or key: the separator and indentation of a new member
  // or element, except for the value that follows its key.
  void next_member() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (depth_ == 0) return;
    out_.append(first_ ? "\n" : ",\n");
    first_ = false;
    indent();
  }

  void indent() { out_.append(2 * depth_, ' '); }

  std::string& out_;
  std::size_t depth_ = 0;
  bool first_ = true;
  bool after_key_ = false;
};

// The writer's buffer, handed to the sink in pieces of about a megabyte cut
// between values (an escape that falls back rewinds within its value).
class Chunks {
 public:
  explicit Chunks(StateTextSink& sink) : sink_(sink) { buffer_.reserve(kChunk + kChunk / 4); }

  std::string& buffer() { return buffer_; }
  void maybe_flush() {
    if (buffer_.size() >= kChunk) flush();
  }
  void flush() {
    if (!buffer_.empty()) sink_.append(buffer_);
    buffer_.clear();
  }
  // The digits just written are the timestamp: handed on apart from the rest.
  void flush_timestamp() {
    sink_.timestamp(buffer_);
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kChunk = 1 << 20;
  StateTextSink& sink_;
  std::string buffer_;
};

template <class Items>
void write_items(PrettyWriter& w, Chunks& chunks, const Items& items) {
  for (const DownloadItem& item : items) {
    w.record(item);
    chunks.maybe_flush();
  }
}

template <class Texts>
void write_texts(PrettyWriter& w, Chunks& chunks, const Texts& texts) {
  w.begin_array();
  for (const std::string& text : texts) {
    w.string(text);
    chunks.maybe_flush();
  }
  w.end_array();
}

// Which catalog entry put each completed file there, in the order of
// "completed_paths" ("" where that is not known).
void write_completed_by(PrettyWriter& w, Chunks& chunks, const PathSet& paths) {
  w.begin_array();
  for (auto it = paths.begin(); it != paths.end(); ++it) {
    w.string(it.note());
    chunks.maybe_flush();
  }
  w.end_array();
}

// The validator each completed file was downloaded with, in the order of
// "completed_paths" ("" where none is known).
void write_completed_validators(PrettyWriter& w, Chunks& chunks, const PathSet& paths) {
  w.begin_array();
  for (auto it = paths.begin(); it != paths.end(); ++it) {
    w.string(it.validator());
    chunks.maybe_flush();
  }
  w.end_array();
}

// Collects the pieces into one text.
class TextCollector : public StateTextSink {
 public:
  explicit TextCollector(StateText& out) : out_(out) {}
  void append(std::string_view piece) override { out_.text.append(piece); }
  void timestamp(std::string_view digits) override {
    out_.timestamp_at = out_.text.size();
    out_.timestamp_size = digits.size();
    out_.text.append(digits);
  }

 private:
  StateText& out_;
};

// The text's size, from the lengths of what it holds (a little more, as a
// rule): the whole text's buffer is sized once.
std::size_t estimated_text_size(const DownloadManagerState& area) {
  auto length = [](const std::optional<std::string>& text) { return text ? text->size() : 0; };
  auto item_size = [&](const DownloadItem& item) {
    // Keys, quotes, indentation and numbers of one item take about 300 bytes.
    constexpr std::size_t kFrame = 320;
    return kFrame + item.id.size() + length(item.catalog_id) + item.batch_id.size() +
           length(item.key) + length(item.url) + item.filename.size() + item.path.size() +
           item.status.size() + length(item.error);
  };
  std::size_t size = 4096 + length(area.download_path);
  for (const DownloadItem& item : area.in_transfer) size += item_size(item);
  for (const DownloadItem& item : area.queue) size += item_size(item);
  for (const DownloadItem& item : area.failed) size += item_size(item);
  for (const std::string& id : area.active) size += id.size() + 8;
  for (auto it = area.completed_paths.begin(); it != area.completed_paths.end(); ++it) {
    size += it->size() + it.note().size() + it.validator().size() + 24;
  }
  // Escapes (a quote, a control character) take a little more.
  return size + size / 32;
}

}  // namespace

DownloadState download_state_head(const DownloadManagerState& area, std::uint64_t timestamp) {
  DownloadState head;
  head.bytes_downloaded = area.bytes_downloaded;
  head.completed_bytes = area.completed_bytes;
  head.total_bytes = area.total_bytes;
  head.timestamp = timestamp;
  head.studio_id = area.studio_id;
  head.download_path = area.download_path;
  head.paused = area.paused;
  head.job_files = area.job.files;
  head.job_bytes = area.job.bytes;
  head.job_on_disk_files = area.job.on_disk_files;
  head.job_on_disk_bytes = area.job.on_disk_bytes;
  head.job_done_bytes = area.job.done_bytes;
  head.job_dropped_files = area.job.dropped_files;
  head.job_dropped_bytes = area.job.dropped_bytes;
  return head;
}

// The state file's fields in their listed order: the lists straight from the
// area, every other field from the head.
void write_state_text(const DownloadManagerState& area, std::uint64_t timestamp,
                      StateTextSink& sink) {
  Chunks chunks(sink);
  PrettyWriter w(chunks.buffer());
  const DownloadState head = download_state_head(area, timestamp);
  w.begin_object();
  for (const auto& field : json_fields_of<DownloadState>().fields()) {
    const std::string_view name = field->name.name_view;
    w.key(name);
    if (name == "queue") {
      // Items in transfer lead the queue: a reader ignores "active", so a
      // restart resumes them first instead of losing them.
      w.begin_array();
      write_items(w, chunks, area.in_transfer);
      write_items(w, chunks, area.queue);
      w.end_array();
    } else if (name == "active") {
      write_texts(w, chunks, area.active);
    } else if (name == "failed") {
      w.begin_array();
      write_items(w, chunks, area.failed);
      w.end_array();
    } else if (name == "completed_paths") {
      write_texts(w, chunks, area.completed_paths);
    } else if (name == "completed_by") {
      write_completed_by(w, chunks, area.completed_paths);
    } else if (name == "completed_validators") {
      write_completed_validators(w, chunks, area.completed_paths);
    } else if (name == "timestamp") {
      chunks.flush();
      w.value(*field, head);
      chunks.flush_timestamp();
    } else {
      w.value(*field, head);
    }
  }
  w.end_object();
  chunks.flush();
}

StateText state_text_of(const DownloadManagerState& area, std::uint64_t timestamp) {
  StateText out;
  out.text.reserve(estimated_text_size(area));
  TextCollector collector(out);
  write_state_text(area, timestamp, collector);
  return out;
}

}  // namespace orv
