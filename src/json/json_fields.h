// Declarative JSON binding of a record: each record lists its fields once,
// in the order they are written, and that one list drives both reading and
// writing.
//
//   void describe_json(JsonFields<StudioInfo>& f) {
//     f.optional({"studioId", "studio_id"}, &StudioInfo::studio_id);
//     ...
//   }
//
// Reading rules, the same for every record: keys not listed are ignored; a
// listed key given twice fails (a key and its alternate count as one); a
// missing required key fails; a value of the wrong type fails. Modes:
//   required   absent fails; null fails unless the member is std::optional
//   optional   std::optional member; absent or null reads as nullopt
//   defaulted  absent keeps the member's default; null fails unless optional
// Writing emits every field under its first name, absent values as null.
#pragma once

#include <bitset>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/json_codec.h"

namespace orv {

// A key as written, with an alternate spelling also accepted on reading.
// The lengths are taken once: every key of every object read is compared
// with the names of its record.
struct FieldName {
  FieldName(const char* name) : name(name), name_view(name) {}
  FieldName(const char* name, const char* alternate)
      : name(name),
        alternate(alternate),
        name_view(name),
        alternate_view(alternate ? alternate : "") {}

  bool matches(std::string_view key) const {
    return key == name_view || (alternate && key == alternate_view);
  }

  const char* name;
  const char* alternate = nullptr;
  std::string_view name_view;
  std::string_view alternate_view;
};

template <class R>
class JsonFields {
 public:
  static constexpr std::size_t kMaxFields = 64;

  template <class M>
  void required(FieldName name, M R::*member) {
    add<M>(name, Mode::required, member);
  }
  template <class M>
  void optional(FieldName name, std::optional<M> R::*member) {
    add<std::optional<M>>(name, Mode::optional, member);
  }
  template <class M>
  void defaulted(FieldName name, M R::*member) {
    add<M>(name, Mode::defaulted, member);
  }

  // Reader and writer side; records themselves only call the three above.
  enum class Mode { required, optional, defaulted };

  struct Field {
    virtual ~Field() = default;
    virtual json_detail::Slot slot(R& record) const = 0;
    virtual void reset(R& record) const = 0;
    virtual nlohmann::ordered_json write(const R& record) const = 0;
    virtual void append_text(std::string& out, const R& record) const = 0;
    FieldName name{""};
    Mode mode = Mode::required;
  };

  const std::vector<std::unique_ptr<Field>>& fields() const { return fields_; }

  // Index of the field a key names, or -1 for a key that is not listed.
  int find(std::string_view key) const {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (fields_[i]->name.matches(key)) return static_cast<int>(i);
    }
    return -1;
  }

 private:
  template <class M>
  struct MemberField final : Field {
    explicit MemberField(M R::*member) : member(member) {}
    json_detail::Slot slot(R& record) const override {
      return json_detail::slot_for(record.*member);
    }
    void reset(R& record) const override { record.*member = M{}; }
    nlohmann::ordered_json write(const R& record) const override {
      return json_detail::write_value(record.*member);
    }
    void append_text(std::string& out, const R& record) const override {
      json_detail::append_text(out, record.*member);
    }
    M R::*member;
  };

  template <class M>
  void add(FieldName name, Mode mode, M R::*member) {
    // A record with more fields than the reader's key set holds is a
    // programming error, caught the first time the record is described.
    if (fields_.size() == kMaxFields) std::terminate();
    auto field = std::make_unique<MemberField<M>>(member);
    field->name = name;
    field->mode = mode;
    fields_.push_back(std::move(field));
  }

  std::vector<std::unique_ptr<Field>> fields_;
};

// A type with a field list. Only classes can have one; asking first keeps the
// check from instantiating JsonFields for scalars.
template <class R>
concept JsonRecord = std::is_class_v<R> && requires(JsonFields<R>& f) {
  describe_json(f);
};

// The field list of R, described once and shared by every reader and writer.
template <JsonRecord R>
const JsonFields<R>& json_fields_of() {
  static const JsonFields<R> fields = [] {
    JsonFields<R> f;
    describe_json(f);
    return f;
  }();
  return fields;
}

// The record's written form: every field in its listed order.
template <JsonRecord R>
nlohmann::ordered_json write_record(const R& record) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& field : json_fields_of<R>().fields()) {
    json_detail::append_member(out, field->name.name, field->write(record));
  }
  return out;
}

// Appends the record's written form as compact text, byte for byte
// dump_compact(write_record(record)), without building the tree.
template <JsonRecord R>
void append_record_text(std::string& out, const R& record) {
  out += '{';
  bool first = true;
  for (const auto& field : json_fields_of<R>().fields()) {
    if (!first) out += ',';
    first = false;
    json_detail::append_string_text(out, field->name.name);
    out += ':';
    field->append_text(out, record);
  }
  out += '}';
}

namespace json_detail {

Error missing_field(const char* name);

template <class R>
class RecordFrame final : public Frame {
 public:
  explicit RecordFrame(R& target) : target_(target), fields_(json_fields_of<R>()) {}

  Result<Slot> key(const std::string& name) override {
    const int index = fields_.find(name);
    if (index < 0) return Slot::skip();
    if (seen_.test(index)) return duplicate_field(name);
    seen_.set(index);
    return fields_.fields()[index]->slot(target_);
  }

  Status close() override {
    const auto& fields = fields_.fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (seen_.test(i)) continue;
      using Mode = typename JsonFields<R>::Mode;
      if (fields[i]->mode == Mode::required) return missing_field(fields[i]->name.name);
      if (fields[i]->mode == Mode::optional) fields[i]->reset(target_);
    }
    return ok_status();
  }

 private:
  R& target_;
  const JsonFields<R>& fields_;
  std::bitset<JsonFields<R>::kMaxFields> seen_;
};

template <JsonRecord R>
struct JsonCodec<R> {
  static Status read(R&, const Scalar& value) { return wrong_type(kExpectObject, value); }
  static Result<FramePtr> open(R& out, Container kind) {
    if (kind != Container::object) return wrong_type(kExpectObject, "an array");
    return FramePtr(std::make_unique<RecordFrame<R>>(out));
  }
  static nlohmann::ordered_json write(const R& record) { return write_record(record); }
  static void append_text(std::string& out, const R& record) { append_record_text(out, record); }
};

}  // namespace json_detail
}  // namespace orv
