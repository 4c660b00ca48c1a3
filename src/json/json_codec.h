// How one JSON value is read into, and written from, a C++ value of each
// supported type. The reader (json_reader.cpp) drives these through type-erased
// slots and frames, so nothing here recurses on the C++ stack: an object or
// array opens a frame that the reader keeps on a heap stack of its own.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "json/json_text.h"

namespace orv::json_detail {

// One scalar as the SAX parser reports it, before any conversion.
struct Scalar {
  enum class Kind { null, boolean, unsigned_integer, negative_integer, floating, string };
  Kind kind = Kind::null;
  bool boolean = false;
  std::uint64_t unsigned_value = 0;
  std::int64_t integer_value = 0;
  double floating_value = 0;
  const std::string* text = nullptr;  // number text for `floating`, the value for `string`
  std::string* string_value = nullptr;
};

// "got -5", "got null", "got a string": the second half of a wrong-type message.
std::string describe_scalar(const Scalar& value);
// A wrong-type failure: "expected an unsigned integer, got 2.5".
Error wrong_type(const char* expected, const Scalar& value);
Error wrong_type(const char* expected, const char* got);

class Frame;
using FramePtr = std::unique_ptr<Frame>;
enum class Container { object, array };

// What a slot of a given C++ type does with each kind of JSON value.
struct SlotOps {
  Status (*read_scalar)(void* target, const Scalar& value);
  Result<FramePtr> (*open)(void* target, Container kind);
};

// Where the next JSON value goes. A slot without ops swallows the value
// (an ignored member), whatever its depth.
struct Slot {
  void* target = nullptr;
  const SlotOps* ops = nullptr;

  static Slot skip() { return {}; }
  bool skips() const { return ops == nullptr; }
};

// An open object or array being read into some target.
class Frame {
 public:
  virtual ~Frame() = default;
  // Objects: a member's key arrived; the slot receives its value.
  virtual Result<Slot> key(const std::string& name);
  // Arrays: the slot for the next element.
  virtual Slot element();
  // The closing bracket arrived: check what is missing and finish the target.
  virtual Status close() { return ok_status(); }
};

template <class T>
struct JsonCodec;  // specialised below for each supported type

template <class T>
const SlotOps& slot_ops() {
  static constexpr SlotOps ops{
      [](void* target, const Scalar& value) {
        return JsonCodec<T>::read(*static_cast<T*>(target), value);
      },
      [](void* target, Container kind) {
        return JsonCodec<T>::open(*static_cast<T*>(target), kind);
      },
  };
  return ops;
}

template <class T>
Slot slot_for(T& target) {
  return Slot{&target, &slot_ops<T>()};
}

template <class T>
nlohmann::ordered_json write_value(const T& value) {
  return JsonCodec<T>::write(value);
}

// Appends `text` as a JSON string, byte for byte what dump_compact writes.
void append_string_text(std::string& out, std::string_view text);

// Appends the compact text of `value` without building its JSON tree first:
// a large catalog's tree is several times the size of its text. Types
// without a text writer of their own go through their tree.
template <class T>
void append_text(std::string& out, const T& value) {
  if constexpr (requires { JsonCodec<T>::append_text(out, value); }) {
    JsonCodec<T>::append_text(out, value);
  } else {
    out += dump_compact(JsonCodec<T>::write(value));
  }
}

// A type that takes no object or array: opening one is a wrong type.
template <const char* Expected>
struct ScalarOnly {
  template <class T>
  static Result<FramePtr> open(T&, Container kind) {
    return wrong_type(Expected, kind == Container::object ? "an object" : "an array");
  }
};

inline constexpr char kExpectString[] = "a string";
inline constexpr char kExpectBool[] = "a boolean";
inline constexpr char kExpectUnsigned[] = "an unsigned integer";
inline constexpr char kExpectU32[] = "an unsigned 32-bit integer";
inline constexpr char kExpectInteger[] = "an integer";
inline constexpr char kExpectArray[] = "an array";
inline constexpr char kExpectObject[] = "an object";

template <>
struct JsonCodec<std::string> : ScalarOnly<kExpectString> {
  static Status read(std::string& out, const Scalar& value) {
    if (value.kind != Scalar::Kind::string) return wrong_type(kExpectString, value);
    out = std::move(*value.string_value);
    return ok_status();
  }
  static nlohmann::ordered_json write(const std::string& value) { return value; }
  static void append_text(std::string& out, const std::string& value) {
    append_string_text(out, value);
  }
};

template <>
struct JsonCodec<bool> : ScalarOnly<kExpectBool> {
  static Status read(bool& out, const Scalar& value) {
    if (value.kind != Scalar::Kind::boolean) return wrong_type(kExpectBool, value);
    out = value.boolean;
    return ok_status();
  }
  static nlohmann::ordered_json write(bool value) { return value; }
  static void append_text(std::string& out, bool value) { out += value ? "true" : "false"; }
};

// Integers check the kind of the literal before converting: the parser hands
// over -5 and 2.5 as their own kinds, and a literal beyond 2^64-1 as a float,
// so none of them can wrap or truncate into the target.
template <class I>
constexpr const char* integer_expectation() {
  if constexpr (std::is_signed_v<I>) return kExpectInteger;
  if constexpr (std::numeric_limits<I>::max() == std::numeric_limits<std::uint32_t>::max()) {
    return kExpectU32;
  }
  return kExpectUnsigned;
}

template <class I>
requires(std::integral<I> && !std::same_as<I, bool> && sizeof(I) >= 4) struct JsonCodec<I> {
  static Status read(I& out, const Scalar& value) {
    constexpr const char* expected = integer_expectation<I>();
    if (value.kind == Scalar::Kind::unsigned_integer &&
        value.unsigned_value <= static_cast<std::uint64_t>(std::numeric_limits<I>::max())) {
      out = static_cast<I>(value.unsigned_value);
      return ok_status();
    }
    if constexpr (std::is_signed_v<I>) {
      if (value.kind == Scalar::Kind::negative_integer &&
          value.integer_value >= static_cast<std::int64_t>(std::numeric_limits<I>::min())) {
        out = static_cast<I>(value.integer_value);
        return ok_status();
      }
    }
    return wrong_type(expected, value);
  }
  static Result<FramePtr> open(I&, Container kind) {
    return wrong_type(integer_expectation<I>(),
                      kind == Container::object ? "an object" : "an array");
  }
  static nlohmann::ordered_json write(I value) { return value; }
  static void append_text(std::string& out, I value) { out += std::to_string(value); }
};

// std::optional<T>: null reads as nullopt, anything else as a T.
template <class T>
struct JsonCodec<std::optional<T>> {
  static Status read(std::optional<T>& out, const Scalar& value) {
    if (value.kind == Scalar::Kind::null) {
      out.reset();
      return ok_status();
    }
    return JsonCodec<T>::read(out.emplace(), value);
  }
  static Result<FramePtr> open(std::optional<T>& out, Container kind) {
    return JsonCodec<T>::open(out.emplace(), kind);
  }
  static nlohmann::ordered_json write(const std::optional<T>& value) {
    return value ? JsonCodec<T>::write(*value) : nlohmann::ordered_json(nullptr);
  }
  static void append_text(std::string& out, const std::optional<T>& value) {
    if (value) {
      json_detail::append_text(out, *value);
    } else {
      out += "null";
    }
  }
};

template <class T>
class ArrayFrame final : public Frame {
 public:
  explicit ArrayFrame(std::vector<T>& target) : target_(target) {}
  // The element's frame (if any) closes before the next element is added, so
  // the reference handed out stays valid for as long as it is used.
  Slot element() override { return slot_for(target_.emplace_back()); }

 private:
  std::vector<T>& target_;
};

template <class T>
struct JsonCodec<std::vector<T>> {
  static_assert(!std::is_same_v<T, bool>, "std::vector<bool> hands out no references");
  static Status read(std::vector<T>&, const Scalar& value) {
    return wrong_type(kExpectArray, value);
  }
  static Result<FramePtr> open(std::vector<T>& out, Container kind) {
    if (kind != Container::array) return wrong_type(kExpectArray, "an object");
    out.clear();
    return FramePtr(std::make_unique<ArrayFrame<T>>(out));
  }
  static nlohmann::ordered_json write(const std::vector<T>& values) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const T& v : values) out.push_back(JsonCodec<T>::write(v));
    return out;
  }
  static void append_text(std::string& out, const std::vector<T>& values) {
    out += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) out += ',';
      json_detail::append_text(out, values[i]);
    }
    out += ']';
  }
};

Error duplicate_field(const std::string& name);

// An object keyed by text, e.g. records by decimal id. Each key may appear once.
template <class T>
class MapFrame final : public Frame {
 public:
  explicit MapFrame(std::unordered_map<std::string, T>& target) : target_(target) {}
  Result<Slot> key(const std::string& name) override {
    auto [it, inserted] = target_.try_emplace(name);
    if (!inserted) return duplicate_field(name);
    return slot_for(it->second);  // node-based: stays valid across rehashing
  }

 private:
  std::unordered_map<std::string, T>& target_;
};

// Appends members to an ordered object without the per-insert key search of
// ordered_json's operator[], which would make large maps quadratic. The
// caller guarantees that the keys are distinct.
inline void append_member(nlohmann::ordered_json& object, const std::string& key,
                          nlohmann::ordered_json value) {
  using Members = nlohmann::ordered_json::object_t::Container;
  static_cast<Members&>(object.get_ref<nlohmann::ordered_json::object_t&>())
      .emplace_back(key, std::move(value));
}

template <class T>
struct JsonCodec<std::unordered_map<std::string, T>> {
  using Map = std::unordered_map<std::string, T>;
  static Status read(Map&, const Scalar& value) { return wrong_type(kExpectObject, value); }
  static Result<FramePtr> open(Map& out, Container kind) {
    if (kind != Container::object) return wrong_type(kExpectObject, "an array");
    out.clear();
    return FramePtr(std::make_unique<MapFrame<T>>(out));
  }
  static nlohmann::ordered_json write(const Map& values) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& [key, value] : values) append_member(out, key, JsonCodec<T>::write(value));
    return out;
  }
  static void append_text(std::string& out, const Map& values) {
    out += '{';
    bool first = true;
    for (const auto& [key, value] : values) {
      if (!first) out += ',';
      first = false;
      append_string_text(out, key);
      out += ':';
      json_detail::append_text(out, value);
    }
    out += '}';
  }
};

// Any JSON value, kept as read: numbers keep their kind, text stays text.
template <>
struct JsonCodec<nlohmann::json> {
  static Status read(nlohmann::json& out, const Scalar& value);
  static Result<FramePtr> open(nlohmann::json& out, Container kind);
  static nlohmann::ordered_json write(const nlohmann::json& value) {
    return nlohmann::ordered_json(value);
  }
  static void append_text(std::string& out, const nlohmann::json& value);
};

}  // namespace orv::json_detail
