// JSON that is already serialised. Command results and event payloads travel
// as text, so each producer fixes its own key order and nothing is re-parsed.
#pragma once

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace orv {

struct JsonText {
  std::string text;

  static JsonText null() { return {"null"}; }
  static JsonText of(const nlohmann::ordered_json& value) { return {dump_compact(value)}; }
  static JsonText of(const nlohmann::json& value) { return {dump_compact(value)}; }

  bool operator==(const JsonText&) const = default;

 private:
  template <class J>
  static std::string dump_compact(const J& value) {
    return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
  }
};

}  // namespace orv
