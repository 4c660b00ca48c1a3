/*
 * Holds the shared, non-template part of the JSON codecs: error wording, default frames, the codec
 * for free-form values and the string writer. On reading, a scalar is stored at once, while an
 * object or array is first set up empty and then filled through a frame that hands out a slot for
 * each child. Those frames and slots refer into the target tree, which must outlive them. On
 * writing, plain strings are copied directly and the rest goes through dump_compact.
 */
#include "json/json_codec.h"

#include <string>

#include "base/utf8.h"

namespace orv::json_detail {

std::string describe_scalar(const Scalar& value) {
  switch (value.kind) {
    case Scalar::Kind::null:
      return "null";
    case Scalar::Kind::boolean:
      return value.boolean ? "true" : "false";
    case Scalar::Kind::unsigned_integer:
      return std::to_string(value.unsigned_value);
    case Scalar::Kind::negative_integer:
      // The parser reports "-0" as the integer 0; say what was written.
      return value.integer_value == 0 ? "-0" : std::to_string(value.integer_value);
    case Scalar::Kind::floating:
      // The literal's own text is preferred because std::to_string would turn 2.5 into "2.500000".
      return value.text ? *value.text : std::to_string(value.floating_value);
    case Scalar::Kind::string:
      return "a string";
  }
  return "an unknown value";
}

Error wrong_type(const char* expected, const Scalar& value) {
  // The temporary string lives until the call returns, by which time the other overload has copied
  // it into its message.
  return wrong_type(expected, describe_scalar(value).c_str());
}

Error wrong_type(const char* expected, const char* got) {
  return fail(std::string("expected ") + expected + ", got " + got);
}

Error duplicate_field(const std::string& name) {
  return fail("duplicate field \"" + name + "\"");
}

Error missing_field(const char* name) {
  return fail(std::string("missing field \"") + name + "\"");
}

// A frame that does not override this accepts any key and ignores its value.
Result<Slot> Frame::key(const std::string&) {
  return Slot::skip();
}

Slot Frame::element() {
  return Slot::skip();
}

namespace {

// An object inside a value kept as read. A key given twice fails here too:
// the file rules forbid it everywhere, and keeping either copy would be a guess.
class AnyObjectFrame final : public Frame {
 public:
  explicit AnyObjectFrame(nlohmann::json& target) : target_(target) {}
  Result<Slot> key(const std::string& name) override {
    // get_ref throws unless the target is already an object, which open ensures before it creates
    // the frame.
    auto& members = target_.get_ref<nlohmann::json::object_t&>();
    auto [it, inserted] = members.try_emplace(name);
    if (!inserted) return duplicate_field(name);
    // Map nodes do not move, so this slot stays valid when more members are inserted.
    return slot_for(it->second);
  }

 private:
  nlohmann::json& target_;
};

class AnyArrayFrame final : public Frame {
 public:
  explicit AnyArrayFrame(nlohmann::json& target) : target_(target) {}
  Slot element() override {
    auto& items = target_.get_ref<nlohmann::json::array_t&>();
    // Growing the array can move earlier elements, so a slot, and any frame opened on it, must be
    // finished before the next call.
    return slot_for(items.emplace_back());
  }

 private:
  nlohmann::json& target_;
};

}  // namespace

Status JsonCodec<nlohmann::json>::read(nlohmann::json& out, const Scalar& value) {
  switch (value.kind) {
    case Scalar::Kind::null:
      out = nullptr;
      break;
    case Scalar::Kind::boolean:
      out = value.boolean;
      break;
    case Scalar::Kind::unsigned_integer:
      out = value.unsigned_value;
      break;
    case Scalar::Kind::negative_integer:
      out = value.integer_value;
      break;
    case Scalar::Kind::floating:
      out = value.floating_value;
      break;
    case Scalar::Kind::string:
      // Takes the text out of the caller's string, so string_value must be set for this kind and
      // its content is not to be relied on afterwards.
      out = std::move(*value.string_value);
      break;
  }
  return ok_status();
}

Result<FramePtr> JsonCodec<nlohmann::json>::open(nlohmann::json& out, Container kind) {
  if (kind == Container::object) {
    // Assigning the empty object drops any earlier content and gives the frame the type it needs.
    out = nlohmann::json::object();
    return FramePtr(std::make_unique<AnyObjectFrame>(out));
  }
  out = nlohmann::json::array();
  return FramePtr(std::make_unique<AnyArrayFrame>(out));
}

namespace {

// Text the serialiser would write unchanged between the quotes: well-formed
// UTF-8 with nothing it escapes.
bool writes_verbatim(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == '"' || c == '\\') return false;
      ++i;
      continue;
    }
    // A length of 0 counts as malformed; otherwise the whole sequence is skipped, so its later
    // bytes are not taken for starts.
    const std::size_t length = utf8_sequence_length(text.substr(i));
    if (length == 0) return false;
    i += length;
  }
  return true;
}

}  // namespace

void append_string_text(std::string& out, std::string_view text) {
  // Scanning first lets ordinary text be appended without building a JSON value for it.
  if (!writes_verbatim(text)) {
    // Escapes and repairs are rare: the serialiser's own rules apply to them.
    out += dump_compact(nlohmann::ordered_json(std::string(text)));
    return;
  }
  out += '"';
  out += text;
  out += '"';
}

void JsonCodec<nlohmann::json>::append_text(std::string& out, const nlohmann::json& value) {
  // The value is already a tree, so dumping it directly needs no second one.
  out += dump_compact(value);
}

}  // namespace orv::json_detail
