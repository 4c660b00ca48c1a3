// Members of the answers read as plain JSON rather than as records (sign-in,
// the latest release, the download URL): a member that is missing, or not
// text, counts as absent.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace orv {

inline std::optional<std::string> string_member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace orv
