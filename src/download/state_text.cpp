#include "download/state_text.h"

#include <charconv>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/utf8.h"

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
    if (!append_escaped(value)) {
      // Text that is not UTF-8 is written the way the JSON library writes
      // it, replacement characters included, so both forms stay identical.
      out_.append(nlohmann::ordered_json(std::string(value))
                      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
  }

  template <class T>
  void string(const std::optional<T>& value) {
    if (value) {
      string(*value);
    } else {
      null();
    }
  }

  void number(std::uint64_t value) {
    next_member();
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, end);
  }

  void number(const std::optional<std::uint64_t>& value) {
    if (value) {
      number(*value);
    } else {
      null();
    }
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

  // False, having written nothing, when `value` is not valid UTF-8. Runs of
  // characters that need no escape are copied at once.
  bool append_escaped(std::string_view value) {
    const std::size_t start = out_.size();
    out_.push_back('"');
    std::size_t run = 0;
    for (std::size_t i = 0; i < value.size();) {
      const auto c = static_cast<unsigned char>(value[i]);
      if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
        ++i;
        continue;
      }
      if (c >= 0x80) {
        const std::size_t length = utf8_sequence_length(value.substr(i));
        if (length == 0) {
          out_.resize(start);
          return false;
        }
        i += length;
        continue;
      }
      out_.append(value.substr(run, i - run));
      append_escape(c);
      run = ++i;
    }
    out_.append(value.substr(run));
    out_.push_back('"');
    return true;
  }

  void append_escape(unsigned char c) {
    switch (c) {
      case '"':
        out_.append("\\\"");
        return;
      case '\\':
        out_.append("\\\\");
        return;
      case '\b':
        out_.append("\\b");
        return;
      case '\f':
        out_.append("\\f");
        return;
      case '\n':
        out_.append("\\n");
        return;
      case '\r':
        out_.append("\\r");
        return;
      case '\t':
        out_.append("\\t");
        return;
      default:
        break;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    out_.append("\\u00");
    out_.push_back(kHex[c >> 4]);
    out_.push_back(kHex[c & 0xF]);
  }

  std::string& out_;
  std::size_t depth_ = 0;
  bool first_ = true;
  bool after_key_ = false;
};

void write_item(PrettyWriter& w, const DownloadItem& item) {
  w.begin_object();
  w.key("id");
  w.string(item.id);
  w.key("catalog_id");
  w.string(item.catalog_id);
  w.key("batch_id");
  w.string(item.batch_id);
  w.key("key");
  w.string(item.key);
  w.key("url");
  w.string(item.url);
  w.key("filename");
  w.string(item.filename);
  w.key("path");
  w.string(item.path);
  w.key("size");
  w.number(item.size);
  w.key("downloaded");
  w.number(item.downloaded);
  w.key("status");
  w.string(item.status);
  w.key("retries");
  w.number(item.retries);
  w.key("max_retries");
  w.number(item.max_retries);
  w.key("error");
  w.string(item.error);
  w.end_object();
}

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
    write_item(w, item);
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
    size += it->size() + it.note().size() + 16;
  }
  // Escapes (a quote, a control character) take a little more.
  return size + size / 32;
}

}  // namespace

void write_state_text(const DownloadManagerState& area, std::uint64_t timestamp,
                      StateTextSink& sink) {
  Chunks chunks(sink);
  PrettyWriter w(chunks.buffer());
  w.begin_object();
  // Items in transfer lead the queue: a reader ignores "active", so a
  // restart resumes them first instead of losing them.
  w.key("queue");
  w.begin_array();
  write_items(w, chunks, area.in_transfer);
  write_items(w, chunks, area.queue);
  w.end_array();
  w.key("active");
  write_texts(w, chunks, area.active);
  w.key("completed");
  w.begin_array();
  w.end_array();
  w.key("failed");
  w.begin_array();
  write_items(w, chunks, area.failed);
  w.end_array();
  w.key("bytes_downloaded");
  w.number(area.bytes_downloaded);
  w.key("completed_bytes");
  w.number(area.completed_bytes);
  w.key("total_bytes");
  w.number(area.total_bytes);
  w.key("timestamp");
  chunks.flush();
  w.number(timestamp);
  chunks.flush_timestamp();
  w.key("completed_paths");
  write_texts(w, chunks, area.completed_paths);
  w.key("completed_by");
  write_completed_by(w, chunks, area.completed_paths);
  w.key("studio_id");
  w.number(area.studio_id);
  w.key("download_path");
  w.string(area.download_path);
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
