// The download area's queue. A large studio queues hundreds of thousands of
// items whose texts repeat from one to the next (folder, batch id, URL
// stem), so waiting items are kept as compressed blocks of records; only
// the items at the head, and any put back in front, are whole objects.
// Memory stays near a few tens of bytes an item, and shrinks as the head
// moves on.
//
// Access is in order: the head is taken, items join at either end, and a
// walk visits all. Reading the front unpacks the first block, so even the
// const members change the inner form: the area's mutex serialises all use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "model/download_item.h"

namespace orv {

class ItemQueue {
 public:
  class const_iterator;
  using value_type = DownloadItem;

  ItemQueue() = default;
  ItemQueue(std::initializer_list<DownloadItem> items);
  ItemQueue& operator=(std::initializer_list<DownloadItem> items);

  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }

  void push_back(DownloadItem item);
  void push_front(DownloadItem item);
  // Replaces the content with [first, last).
  template <class It>
  void assign(It first, It last) {
    clear();
    for (; first != last; ++first) push_back(*first);
  }
  void clear();
  // Applies `change` to every item, in order.
  void rewrite(const std::function<void(DownloadItem&)>& change);

  bool operator==(const ItemQueue& other) const;

  const DownloadItem& front() const;
  DownloadItem& front();
  DownloadItem take_front();
  void pop_front() { take_front(); }
  // The item at `index`, counted from the front; a walk, for tests.
  DownloadItem operator[](std::size_t index) const;

  // Sets the status of every item whose status `matches` to `status`, one of
  // item_status's texts.
  void set_status(const std::function<bool(std::string_view)>& matches, std::string_view status);
  // Removes the items `drop` holds true for; returns how many.
  std::size_t erase_if(const std::function<bool(const DownloadItem&)>& drop);

  // The items in order; the reference an iterator gives is valid until it
  // moves on.
  const_iterator begin() const;
  const_iterator end() const;

  // Bytes held by the waiting items' blocks (benchmarks and tests).
  std::size_t packed_bytes() const;

 private:
  struct Block {
    std::string bytes;                 // compressed records
    std::size_t raw_size = 0;          // their size uncompressed
    std::vector<std::uint8_t> status;  // one code an item (see item_queue.cpp)
  };
  friend class const_iterator;

  void seal_tail() const;
  void unpack_head() const;
  static std::string records_of(const Block& block);
  static void read_item(std::string_view records, std::size_t& pos, std::uint8_t status,
                        DownloadItem& item);

  // front_, then blocks_, then the records of tail_ not yet sealed.
  mutable std::deque<DownloadItem> front_;
  mutable std::deque<Block> blocks_;
  mutable Block tail_;  // uncompressed until it holds a block's worth
  std::size_t count_ = 0;
};

class ItemQueue::const_iterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = DownloadItem;
  using difference_type = std::ptrdiff_t;
  using pointer = const DownloadItem*;
  using reference = const DownloadItem&;

  const DownloadItem& operator*() const { return *current_; }
  const DownloadItem* operator->() const { return current_; }
  const_iterator& operator++();
  void operator++(int) { ++*this; }
  // Input iterators: only a comparison with end() means anything.
  bool operator==(const const_iterator& other) const {
    return (current_ == nullptr) == (other.current_ == nullptr);
  }

 private:
  friend class ItemQueue;
  const_iterator() : queue_(nullptr) {}
  explicit const_iterator(const ItemQueue& queue);
  void advance();
  bool load_block();

  const ItemQueue* queue_;
  std::size_t front_index_ = 0;
  std::size_t block_index_ = 0;  // blocks_.size() stands for tail_
  bool in_blocks_ = false;
  std::string records_;
  std::string_view view_;
  std::size_t pos_ = 0;
  std::size_t item_index_ = 0;
  const std::vector<std::uint8_t>* status_ = nullptr;
  DownloadItem item_;
  const DownloadItem* current_ = nullptr;
};

}  // namespace orv
