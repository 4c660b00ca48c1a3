// The final paths of the files a job has finished: a set that a large
// studio fills with hundreds of thousands of long, similar paths. Each path
// may carry a short note (which catalog entry put the file there). They are
// kept in order of arrival, packed in compressed blocks as the queue's
// items are (item_queue.h), with an index of short hashes; a path is read
// back only to confirm a hash that matches, so a set of half a million paths
// costs a few tens of bytes each. Beside its note a path may carry the
// validator (ETag or Last-Modified) the service sent with the file.
//
// Reads may unpack a block into a cache, so even the const members change
// the inner form: the area's mutex serialises all use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orv {

class PathSet {
 public:
  class const_iterator;
  using value_type = std::string;

  PathSet() = default;
  PathSet(std::initializer_list<std::string_view> paths);
  PathSet& operator=(std::initializer_list<std::string_view> paths);

  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }

  // True when the path was not in the set. A path already there takes the
  // new note, and the new validator when one is given (nullopt keeps the one
  // it has; "" is none).
  bool insert(std::string_view path, std::string_view note = {},
              std::optional<std::string_view> validator = std::nullopt);
  bool contains(std::string_view path) const;
  // The path's note ("" when it has none); nothing when the path is absent.
  std::optional<std::string> note_of(std::string_view path) const;
  // The path's validator ("" when it has none); nothing when the path is absent.
  std::optional<std::string> validator_of(std::string_view path) const;
  std::size_t count(std::string_view path) const { return contains(path) ? 1 : 0; }
  // Removes the paths `drop` holds true for; returns how many.
  std::size_t erase_if(const std::function<bool(const std::string&)>& drop);
  void clear();

  // In the order they were added; a reference is valid until the iterator
  // moves on.
  const_iterator begin() const;
  const_iterator end() const;

 private:
  friend class const_iterator;
  struct Block {
    std::string bytes;  // compressed records
    std::size_t raw_size = 0;
  };
  // A path's place in the index: its number plus one (0: free), and the low
  // half of its hash, which also picks the slot.
  struct Slot {
    std::uint32_t entry = 0;
    std::uint32_t hash = 0;
  };

  // The entry's record: the length of its path, the path, the length of its
  // note, the note, then its validator.
  std::string_view record_of(std::size_t entry) const;
  std::optional<std::size_t> find(std::string_view path) const;
  void add_to_index(std::uint32_t entry, std::uint32_t hash);
  void grow_index();
  void seal_tail();

  std::vector<Block> blocks_;
  std::string tail_;  // records of the paths not yet in a block
  std::vector<std::uint32_t> tail_starts_;
  std::vector<Slot> slots_;
  std::size_t count_ = 0;
  // Notes changed after their path was packed: a path is given to another
  // entry rarely, so a packed record is never rewritten for it.
  std::unordered_map<std::size_t, std::string> changed_notes_;
  std::unordered_map<std::size_t, std::string> changed_validators_;
  // The block last unpacked to read a path back, with where each record starts.
  mutable std::size_t cached_block_ = SIZE_MAX;
  mutable std::string cached_records_;
  mutable std::vector<std::uint32_t> cached_starts_;
};

class PathSet::const_iterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = std::string;
  using difference_type = std::ptrdiff_t;
  using pointer = const std::string*;
  using reference = const std::string&;

  const std::string& operator*() const { return path_; }
  const std::string& note() const { return note_; }
  const std::string& validator() const { return validator_; }
  const std::string* operator->() const { return &path_; }
  const_iterator& operator++();
  void operator++(int) { ++*this; }
  // Input iterators: only a comparison with end() means anything.
  bool operator==(const const_iterator& other) const { return done_ == other.done_; }

 private:
  friend class PathSet;
  const_iterator() : set_(nullptr), done_(true) {}
  explicit const_iterator(const PathSet& set);
  void advance();

  const PathSet* set_;
  std::size_t block_index_ = 0;  // blocks_.size() stands for the tail
  std::string records_;
  std::string_view view_;
  std::size_t pos_ = 0;
  std::size_t entry_ = 0;  // of the record path_ was read from
  std::string path_;
  std::string note_;
  std::string validator_;
  bool done_ = false;
};

}  // namespace orv
