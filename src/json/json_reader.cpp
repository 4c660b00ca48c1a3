#include "json/json_reader.h"

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "json/json_reader_scan.h"

namespace orv {
namespace json_detail {
namespace {

// Deeper than any record goes; only values kept as read can get there, and
// copying or writing those recurses, so they are refused beyond this.
constexpr std::size_t kMaxDepth = 512;

// Walks the text for the parser and remembers the last character it took, so
// the reader's own failures can say where they happened.
class TrackingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TrackingIterator(const char* at, const char** last_read) : at_(at), last_read_(last_read) {}

  reference operator*() const {
    *last_read_ = at_;
    return *at_;
  }
  TrackingIterator& operator++() {
    ++at_;
    return *this;
  }
  TrackingIterator operator++(int) {
    TrackingIterator before = *this;
    ++at_;
    return before;
  }
  bool operator==(const TrackingIterator& other) const { return at_ == other.at_; }

 private:
  const char* at_;
  const char** last_read_;
};

// " at line 3, column 14" for the character at `at` (1-based, like the
// parser's). The parser may have read one character ahead of the value that
// failed; white space there is passed over so a value at the end of a line is
// not reported on the next one.
std::string position_of(std::string_view text, const char* at) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (at > text.data() && is_space(*at)) --at;
  std::size_t line = 1;
  std::size_t column = 0;
  for (const char* p = text.data(); p <= at && p < text.data() + text.size(); ++p) {
    if (*p == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return " at line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The parser's message without its "[json.exception.parse_error.101] " tag.
std::string parser_message(const nlohmann::detail::exception& ex) {
  std::string text = ex.what();
  if (!text.empty() && text.front() == '[') {
    if (auto end = text.find("] "); end != std::string::npos) text.erase(0, end + 2);
  }
  return text;
}

class Reader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  Reader(std::string_view text, Slot root) : text_(text), root_(root), last_read_(text.data()) {}

  const char** last_read() { return &last_read_; }
  const std::string& error() const { return error_; }

  bool null() override { return scalar(Scalar{}); }
  bool boolean(bool value) override {
    Scalar s;
    s.kind = Scalar::Kind::boolean;
    s.boolean = value;
    return scalar(s);
  }
  // The parser reports every literal without a minus sign as unsigned, so
  // this one only sees negative numbers (and "-0").
  bool number_integer(number_integer_t value) override {
    Scalar s;
    s.kind = Scalar::Kind::negative_integer;
    s.integer_value = value;
    return scalar(s);
  }
  bool number_unsigned(number_unsigned_t value) override {
    Scalar s;
    s.kind = Scalar::Kind::unsigned_integer;
    s.unsigned_value = value;
    return scalar(s);
  }
  bool number_float(number_float_t value, const string_t& text) override {
    Scalar s;
    s.kind = Scalar::Kind::floating;
    s.floating_value = value;
    s.text = &text;
    return scalar(s);
  }
  bool string(string_t& value) override {
    Scalar s;
    s.kind = Scalar::Kind::string;
    s.string_value = &value;
    return scalar(s);
  }
  bool binary(binary_t&) override { return fail("binary values are not JSON"); }

  bool start_object(std::size_t) override { return open(Container::object); }
  bool start_array(std::size_t) override { return open(Container::array); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    if (skip_depth_ > 0) return true;
    key_ = name;
    Result<Slot> slot = levels_.back().frame->key(key_);
    if (!slot) return fail(slot.error());
    pending_ = *slot;
    return true;
  }

  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    error_ = parser_message(ex);
    return false;
  }

 private:
  struct Level {
    FramePtr frame;
    bool is_array = false;
    std::string label;  // the key this container was found under, for messages
  };

  // Where the value that just started goes.
  Slot next_slot() {
    if (levels_.empty()) return root_;
    Level& top = levels_.back();
    return top.is_array ? top.frame->element() : pending_;
  }

  // The key a value that just started was given under ("" at the top level).
  const std::string& value_label() const {
    static const std::string kTopLevel;
    if (levels_.empty()) return kTopLevel;
    return levels_.back().is_array ? levels_.back().label : key_;
  }

  bool scalar(const Scalar& value) {
    if (skip_depth_ > 0) return true;
    Slot slot = next_slot();
    if (slot.skips()) return true;
    if (Status read = slot.ops->read_scalar(slot.target, value); !read) {
      return fail_type(read.error());
    }
    return true;
  }

  bool open(Container kind) {
    if (skip_depth_ > 0) {
      ++skip_depth_;
      return true;
    }
    Slot slot = next_slot();
    if (slot.skips()) {
      skip_depth_ = 1;  // an ignored member: count brackets, keep nothing
      return true;
    }
    if (levels_.size() >= kMaxDepth) {
      return fail("nesting deeper than " + std::to_string(kMaxDepth) + " levels");
    }
    Result<FramePtr> frame = slot.ops->open(slot.target, kind);
    if (!frame) return fail_type(frame.error());
    levels_.push_back(Level{std::move(frame).value(), kind == Container::array, value_label()});
    return true;
  }

  bool close() {
    if (skip_depth_ > 0) {
      --skip_depth_;
      return true;
    }
    Status closed = levels_.back().frame->close();
    levels_.pop_back();
    return closed ? true : fail(closed.error());
  }

  bool fail_type(const std::string& reason) {
    const std::string& label = value_label();
    return fail(label.empty() && levels_.empty() ? "invalid type: " + reason
                                                 : "invalid type for \"" + label + "\": " + reason);
  }

  bool fail(const std::string& message) {
    error_ = message + position_of(text_, last_read_);
    return false;
  }

  std::string_view text_;
  Slot root_;
  const char* last_read_;
  std::vector<Level> levels_;
  Slot pending_;
  std::string key_;
  std::size_t skip_depth_ = 0;
  std::string error_;
};

}  // namespace

Status read_document(std::string_view text, Slot root) {
  try {
    Reader fast(text, root);
    if (JsonScanner(text).run(fast)) return ok_status();
  } catch (const std::exception& ex) {
    return fail(ex.what());
  }
  // The text is malformed, refused by a record, or beyond the fast scanner.
  // Reading it again the reference way gives the reader's exact verdict and
  // message; it rewrites the same members in the same order, and containers
  // start empty when opened, so the first attempt leaves nothing behind.
  Reader reader(text, root);
  TrackingIterator first(text.data(), reader.last_read());
  TrackingIterator last(text.data() + text.size(), reader.last_read());
  try {
    if (nlohmann::json::sax_parse(first, last, &reader)) return ok_status();
  } catch (const std::exception& ex) {
    // Only allocation failures can get here; report them like any failure.
    return fail(ex.what());
  }
  return fail(reader.error().empty() ? "invalid JSON" : reader.error());
}

}  // namespace json_detail

std::string to_pretty_text(const nlohmann::ordered_json& value) {
  return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace orv
