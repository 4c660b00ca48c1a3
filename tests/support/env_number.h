// Knobs of the long-running suites, read from the environment.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace orv::test {

// The variable `name` as a whole decimal number; `fallback` when it is unset,
// empty or not one.
inline std::uint64_t env_number(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  return *end == '\0' ? value : fallback;
}

}  // namespace orv::test
