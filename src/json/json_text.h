// JSON that is already serialised. Command results and event payloads travel
// as text, so each producer fixes its own key order and nothing is re-parsed.
#pragma once

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace orv {

// The compact text of a tree, as every JSON line and answer is written: bytes
// that are not UTF-8 become U+FFFD instead of failing.
template <class J>
std::string dump_compact(const J& value) {
  return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

struct JsonText {
  std::string text;

  static JsonText null() { return {"null"}; }
  static JsonText of(const nlohmann::ordered_json& value) { return {dump_compact(value)}; }
  static JsonText of(const nlohmann::json& value) { return {dump_compact(value)}; }

  bool operator==(const JsonText&) const = default;
};

}  // namespace orv
