// The checker's random choices, all drawn from one seeded generator so a
// seed replays the same run.
#pragma once

#include <cstdint>
#include <iterator>
#include <random>

namespace orv::check {

template <class Table>
auto pick(std::mt19937_64& random, const Table& table) {
  return table[random() % std::size(table)];
}

inline bool chance(std::mt19937_64& random, int percent) {
  return static_cast<int>(random() % 100) < percent;
}

// Mostly small files, so a seed is quick: a few empty, most up to 16 KB,
// some up to 256 KB, one in ten up to 1 MB and a few up to 3 MB.
inline std::uint64_t random_size(std::mt19937_64& random) {
  const int tier = static_cast<int>(random() % 100);
  auto between = [&](std::uint64_t lo, std::uint64_t hi) { return lo + random() % (hi - lo + 1); };
  if (tier < 5) return 0;
  if (tier < 60) return between(64, 16 << 10);
  if (tier < 89) return between(16 << 10, 256 << 10);
  if (tier < 99) return between(256 << 10, 1 << 20);
  return between(1 << 20, 3 << 20);
}

}  // namespace orv::check
