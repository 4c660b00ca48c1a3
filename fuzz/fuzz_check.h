// What every fuzz target shares: the input as text, and a check that stops
// the run with a message, which libFuzzer records as a crash with its input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace orv::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

[[noreturn]] inline void check_failed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::abort();
}

}  // namespace orv::fuzz

#define ORV_FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::orv::fuzz::check_failed(#condition, __FILE__, __LINE__))
