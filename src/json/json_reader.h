// The one strict JSON reader: text goes straight into records in a single
// SAX pass, without building a document first, in time linear in the text.
// See json_fields.h for how a record lists its fields and the reading rules.
//
//   Result<DownloadState> state = parse_json<DownloadState>(text);
//
// Failures name the key and where it was found:
//   missing field "filename" at line 4, column 3
//   duplicate field "id" at line 2, column 12
//   invalid type for "size": expected an unsigned integer, got -5 at line 9, column 13
// and malformed text gives the parser's own message.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "json/json_codec.h"
#include "json/json_fields.h"

namespace orv {

namespace json_detail {
// Reads exactly one JSON value from `text` into `root`.
Status read_document(std::string_view text, Slot root);
}  // namespace json_detail

// Reads `text` into `out`, which keeps its values for defaulted keys that are
// absent. On failure `out` may be partly filled.
template <class T>
Status parse_json_into(std::string_view text, T& out) {
  return json_detail::read_document(text, json_detail::slot_for(out));
}

template <class T>
Result<T> parse_json(std::string_view text) {
  T value{};
  if (Status read = parse_json_into(text, value); !read) return fail(read.error());
  return value;
}

// Written form of files: 2-space indent, one member per line, ": " between key
// and value, no newline at the end. Invalid UTF-8 is replaced, never thrown.
std::string to_pretty_text(const nlohmann::ordered_json& value);

}  // namespace orv
