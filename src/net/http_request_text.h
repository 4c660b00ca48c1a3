// The text pieces of a request that the client builds from outside values:
// the URL with its query, header lines and the connection override. Each one
// keeps a value from changing the request's shape (a "&" in a search text
// stays inside its parameter, a line break never starts a new header).
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "net/http_types.h"

namespace orv {

// Percent-encodes every byte except the unreserved characters
// (letters, digits, "-", ".", "_", "~").
std::string percent_encode(std::string_view text);

// `url` with the encoded "name=value" pairs appended to its query, before any
// fragment. Returns `url` unchanged when `query` is empty.
std::string append_query(std::string_view url, const HttpHeaders& query);

// "Name: value" for the request's header list. Fails when the name is not an
// HTTP token or the value holds a line break or NUL.
Result<std::string> header_line(std::string_view name, std::string_view value);

// The connect-to entry that sends every host and port to `target`
// ("127.0.0.1:8443" -> "::127.0.0.1:8443").
std::string connect_to_entry(std::string_view target);

}  // namespace orv
