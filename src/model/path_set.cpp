#include "model/path_set.h"

#include <functional>

#include "model/packed_bytes.h"

namespace orv {
namespace {

constexpr std::size_t kBlockPaths = 256;

std::uint32_t hash_of(std::string_view path) {
  return static_cast<std::uint32_t>(std::hash<std::string_view>{}(path));
}

// Record starts of a run of records, each a varint length and the bytes.
std::vector<std::uint32_t> starts_of(std::string_view records) {
  std::vector<std::uint32_t> starts;
  std::size_t pos = 0;
  while (pos < records.size()) {
    starts.push_back(static_cast<std::uint32_t>(pos));
    // The right side runs first and moves pos past the length; adding the length then skips the
    // text.
    pos += get_varint(records, pos);
  }
  return starts;
}

std::string_view record_at(std::string_view records, std::size_t start) {
  const std::size_t size = get_varint(records, start);
  return records.substr(start, size);
}

// A record is the path's length, the path, the note's length, the note, then
// the validator (note and validator maybe empty).
std::string_view path_part(std::string_view record) {
  std::size_t pos = 0;
  const std::size_t size = get_varint(record, pos);
  return record.substr(pos, size);
}

// Moves `pos` past the length at `pos` and the text it counts.
void skip_text(std::string_view record, std::size_t& pos) {
  const std::size_t size = get_varint(record, pos);
  pos += size;
}

std::string_view note_part(std::string_view record) {
  std::size_t pos = 0;
  skip_text(record, pos);
  const std::size_t size = get_varint(record, pos);
  return record.substr(pos, size);
}

std::string_view validator_part(std::string_view record) {
  std::size_t pos = 0;
  skip_text(record, pos);
  skip_text(record, pos);
  return record.substr(pos);
}

// The record's text, or the one a later change gave it.
std::string_view current(const std::unordered_map<std::size_t, std::string>& changed,
                         std::size_t entry, std::string_view recorded) {
  auto found = changed.find(entry);
  return found != changed.end() ? std::string_view(found->second) : recorded;
}

}  // namespace

PathSet::PathSet(std::initializer_list<std::string_view> paths) {
  for (std::string_view path : paths) insert(path);
}

PathSet& PathSet::operator=(std::initializer_list<std::string_view> paths) {
  clear();
  for (std::string_view path : paths) insert(path);
  return *this;
}

bool PathSet::insert(std::string_view path, std::string_view note,
                     std::optional<std::string_view> validator) {
  if (const std::optional<std::size_t> entry = find(path)) {
    if (note_of(path) != note) changed_notes_[*entry] = std::string(note);
    if (validator && validator_of(path) != *validator) {
      changed_validators_[*entry] = std::string(*validator);
    }
    return false;
  }
  if ((count_ + 1) * 2 > slots_.size()) grow_index();
  tail_starts_.push_back(static_cast<std::uint32_t>(tail_.size()));
  std::string record;
  put_varint(record, path.size());
  record.append(path);
  put_varint(record, note.size());
  record.append(note).append(validator.value_or(std::string_view()));
  put_varint(tail_, record.size());
  tail_.append(record);
  ++count_;
  add_to_index(static_cast<std::uint32_t>(count_), hash_of(path));
  if (tail_starts_.size() == kBlockPaths) seal_tail();
  return true;
}

bool PathSet::contains(std::string_view path) const {
  return find(path).has_value();
}

std::optional<std::string> PathSet::note_of(std::string_view path) const {
  const std::optional<std::size_t> entry = find(path);
  if (!entry) return std::nullopt;
  return std::string(current(changed_notes_, *entry, note_part(record_of(*entry))));
}

std::optional<std::string> PathSet::validator_of(std::string_view path) const {
  const std::optional<std::size_t> entry = find(path);
  if (!entry) return std::nullopt;
  return std::string(current(changed_validators_, *entry, validator_part(record_of(*entry))));
}

std::optional<std::size_t> PathSet::find(std::string_view path) const {
  if (slots_.empty()) return std::nullopt;
  const std::uint32_t hash = hash_of(path);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.entry == 0) return std::nullopt;
    if (slot.hash == hash && path_part(record_of(slot.entry - 1)) == path) return slot.entry - 1;
  }
}

std::size_t PathSet::erase_if(const std::function<bool(const std::string&)>& drop) {
  PathSet kept;
  for (auto it = begin(); it != end(); ++it) {
    if (!drop(*it)) kept.insert(*it, it.note(), it.validator());
  }
  const std::size_t dropped = count_ - kept.count_;
  if (dropped > 0) *this = std::move(kept);
  return dropped;
}

void PathSet::clear() {
  *this = PathSet();
}

PathSet::const_iterator PathSet::begin() const {
  return const_iterator(*this);
}

PathSet::const_iterator PathSet::end() const {
  return const_iterator();
}

std::string_view PathSet::record_of(std::size_t entry) const {
  const std::size_t block = entry / kBlockPaths;
  const std::size_t within = entry % kBlockPaths;
  if (block == blocks_.size()) return record_at(tail_, tail_starts_[within]);
  if (block != cached_block_) {
    cached_records_ = unpack_bytes(blocks_[block].bytes, blocks_[block].raw_size);
    cached_starts_ = starts_of(cached_records_);
    cached_block_ = block;
  }
  return record_at(cached_records_, cached_starts_[within]);
}

// Doesn't look for duplicates; insert has done so, and has made sure a slot is free.
void PathSet::add_to_index(std::uint32_t entry, std::uint32_t hash) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  while (slots_[i].entry != 0) i = (i + 1) & mask;
  slots_[i] = Slot{entry, hash};
}

void PathSet::grow_index() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
  for (const Slot& slot : old) {
    // The stored hash places the entry in the larger index without reading its path.
    if (slot.entry != 0) add_to_index(slot.entry, slot.hash);
  }
}

void PathSet::seal_tail() {
  blocks_.push_back(Block{pack_bytes(tail_), tail_.size()});
  tail_.clear();
  tail_.shrink_to_fit();
  tail_starts_.clear();
}

PathSet::const_iterator::const_iterator(const PathSet& set) : set_(&set) {
  advance();
}

PathSet::const_iterator& PathSet::const_iterator::operator++() {
  advance();
  return *this;
}

void PathSet::const_iterator::advance() {
  while (pos_ >= view_.size()) {
    const std::vector<Block>& blocks = set_->blocks_;
    if (block_index_ < blocks.size()) {
      records_ = unpack_bytes(blocks[block_index_].bytes, blocks[block_index_].raw_size);
      view_ = records_;
    } else if (block_index_ == blocks.size()) {
      view_ = set_->tail_;
    } else {
      done_ = true;
      return;
    }
    ++block_index_;
    pos_ = 0;
  }
  const std::size_t size = get_varint(view_, pos_);
  const std::string_view record = view_.substr(pos_, size);
  path_.assign(path_part(record));
  note_.assign(current(set_->changed_notes_, entry_, note_part(record)));
  validator_.assign(current(set_->changed_validators_, entry_, validator_part(record)));
  pos_ += size;
  ++entry_;
}

}  // namespace orv
