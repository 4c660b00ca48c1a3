// What a route answers, before faults and ranges shape how it is sent.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "standin/content.h"

namespace orv::standin {

struct Reply {
  int status = 200;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string text;                   // the body, unless `file` is set
  std::optional<GeneratedFile> file;  // generated body; honours "Range"
};

inline Reply json_reply(int status, const nlohmann::ordered_json& body) {
  return Reply{status, "application/json", {}, body.dump(), std::nullopt};
}

// {"<key>": "<message>"}: the auth host says "error", the legacy sign-in "message".
inline Reply error_reply(int status, std::string_view message, const char* key = "error") {
  return json_reply(status, nlohmann::ordered_json{{key, message}});
}

inline Reply text_reply(int status, std::string body, std::string content_type) {
  return Reply{status, std::move(content_type), {}, std::move(body), std::nullopt};
}

inline Reply file_reply(GeneratedFile file) {
  Reply reply{200, file.content_type, {{"Accept-Ranges", "bytes"}}, "", std::nullopt};
  reply.file = std::move(file);
  return reply;
}

}  // namespace orv::standin
