// A hash index of places in the download tree (a folder and one name in it),
// small enough for lists of half a million files: one 8-byte slot per
// reference, no node per entry.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace orv {

// "dir/name" as its two parts. A name holds no "/", so two places are the
// same text exactly when both parts are equal.
struct Place {
  std::string_view dir;
  std::string_view name;
  bool operator==(const Place&) const = default;
};

inline std::uint64_t hash_place(Place place) {
  const std::uint64_t a = std::hash<std::string_view>{}(place.dir);
  const std::uint64_t b = std::hash<std::string_view>{}(place.name);
  return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

// References (indexes into the caller's records) by the place `place_of`
// gives them; several may share a place. A reference is erased before its
// place changes and inserted again after. Open addressing with linear
// probing; erased slots are dropped when the table is rebuilt.
template <class PlaceOf>
class PlaceIndex {
 public:
  PlaceIndex(std::size_t expected, PlaceOf place_of) : place_of_(std::move(place_of)) {
    rebuild(expected);
  }

  // `hash` is hash_place of the reference's place, when the caller has it.
  void insert(std::uint32_t ref) { insert(ref, hash_place(place_of_(ref))); }
  void insert(std::uint32_t ref, std::uint64_t hash) {
    if ((occupied_ + 1) * 2 > slots_.size()) rebuild(2 * live_ + 1);
    put(ref, hash);
  }

  void erase(std::uint32_t ref) {
    const std::uint64_t hash = hash_place(place_of_(ref));
    for (std::size_t i = hash & mask_; slots_[i].ref != kEmpty; i = (i + 1) & mask_) {
      if (slots_[i].ref == ref) {
        slots_[i].ref = kErased;
        --live_;
        return;
      }
    }
  }

  // Calls f(ref) for every reference at `place`.
  template <class F>
  void for_each_at(Place place, F&& f) const {
    for_each_at(place, hash_place(place), f);
  }
  template <class F>
  void for_each_at(Place place, std::uint64_t hash, F&& f) const {
    const auto short_hash = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t i = hash & mask_; slots_[i].ref != kEmpty; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.ref != kErased && slot.short_hash == short_hash && place_of_(slot.ref) == place) {
        f(slot.ref);
      }
    }
  }

  // A reference at `place`, or kNone.
  std::uint32_t find(Place place) const { return find(place, hash_place(place)); }
  std::uint32_t find(Place place, std::uint64_t hash) const {
    std::uint32_t found = kNone;
    for_each_at(place, hash, [&](std::uint32_t ref) { found = ref; });
    return found;
  }

  bool contains(Place place) const { return find(place) != kNone; }

  static constexpr std::uint32_t kNone = UINT32_MAX;

 private:
  static constexpr std::uint32_t kEmpty = UINT32_MAX;
  static constexpr std::uint32_t kErased = UINT32_MAX - 1;

  struct Slot {
    std::uint32_t ref = kEmpty;
    std::uint32_t short_hash = 0;  // the upper half, to skip most comparisons
  };

  void put(std::uint32_t ref, std::uint64_t hash) {
    std::size_t i = hash & mask_;
    while (slots_[i].ref != kEmpty) i = (i + 1) & mask_;
    slots_[i] = Slot{ref, static_cast<std::uint32_t>(hash >> 32)};
    ++occupied_;
    ++live_;
  }

  // At most half full after room for `expected` references.
  void rebuild(std::size_t expected) {
    std::vector<std::uint32_t> refs;
    refs.reserve(live_);
    for (const Slot& slot : slots_) {
      if (slot.ref != kEmpty && slot.ref != kErased) refs.push_back(slot.ref);
    }
    std::size_t size = 16;
    while (size < 2 * expected + 2) size *= 2;
    slots_.assign(size, Slot{});
    mask_ = size - 1;
    occupied_ = 0;
    live_ = 0;
    for (std::uint32_t ref : refs) put(ref, hash_place(place_of_(ref)));
  }

  PlaceOf place_of_;
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t occupied_ = 0;  // live and erased slots
  std::size_t live_ = 0;
};

}  // namespace orv
