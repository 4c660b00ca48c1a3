/*
 * Keeps download items in order across three stores: whole objects in front_, compressed blocks in
 * blocks_, and a growing uncompressed tail_. New items are appended to the tail, which is sealed
 * into a block when full; taking from the head unpacks the oldest block into front_ once that is
 * empty. Each packed item also has a status code outside its record, and that code overrides the
 * text inside. Iterators walk the three stores in the same order without changing them.
 */
#include "model/item_queue.h"

#include <algorithm>
#include <array>
#include <utility>

#include "model/item_record.h"
#include "model/packed_bytes.h"

namespace orv {
namespace {

// Items a block holds: enough for the compressor to find what repeats
// between neighbours, few enough that unpacking the head stays cheap.
constexpr std::size_t kBlockItems = 256;
// An item's status as a code beside its record, so that pausing or resuming
// a whole queue never unpacks it. kOther: the record's own text holds.
constexpr std::array<std::string_view, 4> kKnownStatus = {
    item_status::kQueued, item_status::kPaused, item_status::kRetrying, item_status::kFailed};
// Lies outside the indexes of kKnownStatus (0 to 3), so it can't be mistaken for one of them.
constexpr std::uint8_t kOther = 0xff;

std::uint8_t status_code(std::string_view status) {
  for (std::size_t i = 0; i < kKnownStatus.size(); ++i) {
    if (kKnownStatus[i] == status) return static_cast<std::uint8_t>(i);
  }
  return kOther;
}

}  // namespace

ItemQueue::ItemQueue(std::initializer_list<DownloadItem> items) {
  assign(items.begin(), items.end());
}

ItemQueue& ItemQueue::operator=(std::initializer_list<DownloadItem> items) {
  assign(items.begin(), items.end());
  return *this;
}

// The status goes into the record as text and beside it as a code; the text is what counts when
// the code is kOther. After 600 pushes into an empty queue, two blocks of 256 are sealed and 88
// items wait in the tail.
void ItemQueue::push_back(DownloadItem item) {
  append_item_record(tail_.bytes, item);
  tail_.status.push_back(status_code(item.status));
  ++count_;
  if (tail_.status.size() == kBlockItems) seal_tail();
}

// Stays a whole object: records can only be appended, and front_ is the store read first.
void ItemQueue::push_front(DownloadItem item) {
  front_.push_front(std::move(item));
  ++count_;
}

void ItemQueue::clear() {
  front_.clear();
  blocks_.clear();
  tail_ = Block{};
  count_ = 0;
}

const DownloadItem& ItemQueue::front() const {
  if (front_.empty()) unpack_head();
  return front_.front();
}

// The queue must not be empty. The reference is to the whole object in front_, so changes made
// through it last without repacking.
DownloadItem& ItemQueue::front() {
  if (front_.empty()) unpack_head();
  return front_.front();
}

DownloadItem ItemQueue::take_front() {
  if (front_.empty()) unpack_head();
  DownloadItem item = std::move(front_.front());
  front_.pop_front();
  --count_;
  return item;
}

// The index must be below size(). Every block passed on the way is unpacked.
DownloadItem ItemQueue::operator[](std::size_t index) const {
  auto it = begin();
  for (; index > 0; --index) ++it;
  return *it;
}

void ItemQueue::set_status(const std::function<bool(std::string_view)>& matches,
                           std::string_view status) {
  const std::uint8_t code = status_code(status);
  for (DownloadItem& item : front_) {
    if (matches(item.status)) item.status = std::string(status);
  }
  // Codes are changed in place; a block's records are read only when one of
  // its items has a status without a code.
  auto update = [&](Block& block, bool packed) {
    // If all statuses have codes, nothing is unpacked: turning queued into paused just changes
    // codes from 0 to 1.
    const bool uncoded = std::ranges::find(block.status, kOther) != block.status.end();
    std::string records = uncoded && packed ? records_of(block) : std::string();
    std::string_view view = packed ? std::string_view(records) : std::string_view(tail_.bytes);
    std::size_t pos = 0;
    DownloadItem item;
    for (std::uint8_t& current : block.status) {
      std::string_view now = current == kOther ? std::string_view() : kKnownStatus[current];
      if (uncoded) {
        // Records have no index, so each one is read, even for an item with a code, to bring pos
        // to the next.
        read_item(view, pos, current, item);
        now = item.status;
      }
      // The record keeps its old text; from now on read_item replaces it with the code's text.
      if (matches(now)) current = code;
    }
  };
  if (code == kOther) {
    // A status without a code lives in the record: the records are rewritten.
    rewrite([&](DownloadItem& item) {
      if (matches(item.status)) item.status = std::string(status);
    });
    return;
  }
  for (Block& block : blocks_) update(block, true);
  update(tail_, false);
}

// Builds a second queue and swaps it in at the end, as packed records can't be edited in place.
// Items that were whole in front_ end up packed too, so references from front() don't survive this
// call.
void ItemQueue::rewrite(const std::function<void(DownloadItem&)>& change) {
  ItemQueue changed;
  for (const DownloadItem& item : *this) {
    DownloadItem copy = item;
    change(copy);
    changed.push_back(std::move(copy));
  }
  *this = std::move(changed);
}

// Compares item by item, since equal queues may be split differently between whole and packed
// items. The counts match, so both walks end together.
bool ItemQueue::operator==(const ItemQueue& other) const {
  if (count_ != other.count_) return false;
  auto mine = begin();
  for (auto theirs = other.begin(); theirs != other.end(); ++mine, ++theirs) {
    if (!(*mine == *theirs)) return false;
  }
  return true;
}

std::size_t ItemQueue::erase_if(const std::function<bool(const DownloadItem&)>& drop) {
  ItemQueue kept;
  for (const DownloadItem& item : *this) {
    if (!drop(item)) kept.push_back(item);
  }
  const std::size_t dropped = count_ - kept.count_;
  // With nothing dropped, the queue keeps its present form and the copy is discarded.
  if (dropped > 0) *this = std::move(kept);
  return dropped;
}

ItemQueue::const_iterator ItemQueue::begin() const {
  return const_iterator(*this);
}

ItemQueue::const_iterator ItemQueue::end() const {
  return const_iterator();
}

// Counts capacity rather than size, as that is the memory held; the whole items in front_ are left
// out.
std::size_t ItemQueue::packed_bytes() const {
  std::size_t size = tail_.bytes.capacity() + tail_.status.capacity();
  for (const Block& block : blocks_) size += block.bytes.capacity() + block.status.capacity();
  return size;
}

void ItemQueue::seal_tail() const {
  Block sealed;
  sealed.bytes = pack_bytes(tail_.bytes);
  sealed.raw_size = tail_.bytes.size();
  sealed.status = std::move(tail_.status);
  blocks_.push_back(std::move(sealed));
  // The status codes were moved out and the records now live in the block, so the tail starts
  // afresh.
  tail_ = Block{};
}

// Callers make sure front_ is empty first; otherwise the unpacked items would land behind ones put
// back in front. The items move between stores, so count_ stays as it is.
void ItemQueue::unpack_head() const {
  Block head;
  std::string records;
  if (!blocks_.empty()) {
    head = std::move(blocks_.front());
    blocks_.pop_front();
    records = records_of(head);
  } else {
    // No sealed block is left, so the head is in the tail, whose bytes are not compressed. The
    // exchange empties the tail, so its items don't exist twice.
    head = std::exchange(tail_, Block{});
    records = std::move(head.bytes);
  }
  std::size_t pos = 0;
  for (std::uint8_t code : head.status) {
    DownloadItem item;
    read_item(records, pos, code, item);
    front_.push_back(std::move(item));
  }
}

std::string ItemQueue::records_of(const Block& block) {
  return unpack_bytes(block.bytes, block.raw_size);
}

void ItemQueue::read_item(std::string_view records, std::size_t& pos, std::uint8_t status,
                          DownloadItem& item) {
  read_item_record(records, pos, item);
  if (status != kOther) item.status = kKnownStatus[status];
}

// Steps onto the first item at once. On an empty queue advance() finds no bytes and leaves
// current_ null, which compares equal to end().
ItemQueue::const_iterator::const_iterator(const ItemQueue& queue) : queue_(&queue) {
  advance();
}

ItemQueue::const_iterator& ItemQueue::const_iterator::operator++() {
  advance();
  return *this;
}

void ItemQueue::const_iterator::advance() {
  if (!in_blocks_) {
    if (front_index_ < queue_->front_.size()) {
      current_ = &queue_->front_[front_index_++];
      return;
    }
    in_blocks_ = true;
  }
  // A loop rather than a single test, because the tail may be empty and must then be passed over.
  while (pos_ >= view_.size()) {
    if (!load_block()) {
      current_ = nullptr;
      return;
    }
  }
  // The position in the bytes and the index in the codes move together, which pairs each record
  // with its own status.
  read_item(view_, pos_, (*status_)[item_index_++], item_);
  current_ = &item_;
}

bool ItemQueue::const_iterator::load_block() {
  const std::deque<Block>& blocks = queue_->blocks_;
  if (block_index_ < blocks.size()) {
    records_ = records_of(blocks[block_index_]);
    view_ = records_;
    status_ = &blocks[block_index_].status;
  } else if (block_index_ == blocks.size()) {
    // The tail is viewed in place, without a copy, so the queue must not change during the walk.
    view_ = queue_->tail_.bytes;
    status_ = &queue_->tail_.status;
  } else {
    return false;
  }
  ++block_index_;
  pos_ = 0;
  item_index_ = 0;
  return true;
}

}  // namespace orv
