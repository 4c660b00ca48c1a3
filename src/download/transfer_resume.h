// Whether a kept ".part" file may be continued with a server's answer: the
// validator of the answer that started the file goes out in "If-Range", and
// a 206 answer is appended only when its range continues the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.h"

namespace orv {

// The validator to keep for an answer that starts a part file: its ETag when
// that is a strong one, else its Last-Modified; nullopt when it has neither
// in a form fit for "If-Range". A weak ETag never serves: "If-Range" compares
// strongly.
std::optional<std::string> validator_of(const HttpResponse& head);

// Whether `text` may go out as an "If-Range" value: a quoted strong entity
// tag or a date, of visible ASCII and spaces, at most kMaxValidatorBytes.
bool usable_validator(std::string_view text);
inline constexpr std::size_t kMaxValidatorBytes = 512;

// Whether `head` carries a validator of the kind of `kept` (an entity tag, or
// a date) that differs from it: the server's file is another one. Without
// such a header nothing is contradicted.
bool validator_contradicted(const HttpResponse& head, const std::string& kept);

// "bytes 400-999/1000" ({400, 999, 1000}) or "bytes 400-999/*" (no total).
struct ContentRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::optional<std::uint64_t> total;
};
// nullopt for any other form, and for a range that ends before it starts or
// beyond its total.
std::optional<ContentRange> parse_content_range(std::string_view value);

// Whether a 206 answer holds the bytes of the same file from `offset` on:
// its Content-Range starts at `offset`, its total (when the server gives one
// and `expected_size` is not 0) is `expected_size`, and its validator does
// not contradict `kept`, the one the file was started with.
bool range_continues(const HttpResponse& head, std::uint64_t offset, std::uint64_t expected_size,
                     const std::optional<std::string>& kept);

}  // namespace orv
