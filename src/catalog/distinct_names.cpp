#include "catalog/distinct_names.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "catalog/naming.h"
#include "catalog/place_index.h"

namespace orv {
namespace {

constexpr std::string_view kPartial = ".part";

// Level 0 is the plain name; level 1 the short tag; each further level a
// longer digest of the id, up to all 64 hex digits.
constexpr std::uint8_t kTopLevel = 4;

std::string hex_digest(std::string_view text, std::size_t digits) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length && hex.size() < digits; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0x0F]);
  }
  hex.resize(std::min(hex.size(), digits));
  return hex;
}

std::string tag_at(std::string_view id, NameTag kind, std::uint8_t level) {
  if (level == 1) {
    const std::size_t dash = id.find('-');
    if (kind == NameTag::catalog_number && dash != std::string_view::npos) {
      return std::string(id.substr(dash + 1));
    }
    return hex_digest(id, 8);
  }
  return hex_digest(id, std::size_t{16} << (level - 2));  // 16, 32, 64
}

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() > end.size() && text.substr(text.size() - end.size()) == end;
}

Place folder_place(std::string_view folder) {
  const std::size_t slash = folder.rfind('/');
  if (slash == std::string_view::npos) return Place{{}, folder};
  return Place{folder.substr(0, slash), folder.substr(slash + 1)};
}

// Whether `folder` is `path` or one of its parent folders.
bool is_folder_of(std::string_view folder, std::string_view path) {
  return path.substr(0, folder.size()) == folder &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

// Whether `path` is "dir/name" or lies inside it.
bool needs_folder_at(std::string_view path, std::string_view dir, std::string_view name) {
  const std::size_t end = dir.size() + 1 + name.size();
  return path.size() >= end && path.substr(0, dir.size()) == dir && path[dir.size()] == '/' &&
         path.substr(dir.size() + 1, name.size()) == name &&
         (path.size() == end || path[end] == '/');
}

// Entries that share a final path form a group; each place has at most one
// group, found through a hash index. Groups are evaluated as a whole, so a
// thousand entries wanting one name cost a thousand steps, not a million.
// A list without a clash costs one index lookup per entry and one per
// folder; the index of folders is only built when a rename needs it.
class NameResolver {
 public:
  NameResolver(std::span<MediaItem> items, NameTag tag)
      : items_(items),
        tag_(tag),
        levels_(items.size(), 0),
        group_of_(items.size(), kNone),
        next_(items.size(), kNone),
        prev_(items.size(), kNone),
        groups_(items.size(), GroupAt{&items_, &heads_}) {
    heads_.reserve(items.size());
    is_folder_.reserve(items.size());
    for (std::uint32_t i = 0; i < items_.size(); ++i) join(i, /*first=*/true);
    mark_folders();
  }

  void run() {
    std::vector<std::uint32_t> touched(heads_.size());
    for (std::uint32_t g = 0; g < touched.size(); ++g) touched[g] = g;
    // Each round decides on one unchanged picture, so the order of the
    // entries never matters; only the groups a rename touched are looked at
    // again.
    while (true) {
      std::vector<std::uint32_t> raise;
      for (std::uint32_t g : touched) {
        if (heads_[g] != kNone) collect_changes(g, raise);
      }
      if (raise.empty()) return;
      for (std::uint32_t i : raise) leave(i);
      for (std::uint32_t i : raise) retag(i);
      for (std::uint32_t i : raise) join(i, /*first=*/false);
      touched = touched_by(raise);
    }
  }

 private:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  struct GroupAt {
    const std::span<MediaItem>* items;
    const std::vector<std::uint32_t>* heads;
    Place operator()(std::uint32_t g) const {
      const MediaItem& item = (*items)[(*heads)[g]];
      return {item.path, item.filename};
    }
  };
  struct FolderAt {
    const std::vector<Place>* folders;
    Place operator()(std::uint32_t i) const { return (*folders)[i]; }
  };
  using FolderIndex = PlaceIndex<FolderAt>;

  Place file_place(std::uint32_t i) const { return {items_[i].path, items_[i].filename}; }

  // Marks the groups standing where an entry needs a folder. Entries in one
  // folder mostly follow each other, so only the folders an entry's path
  // does not share with the one before are looked up.
  void mark_folders() {
    std::string_view before;
    for (const MediaItem& item : items_) {
      std::string_view folder = item.path;
      while (!folder.empty() && !is_folder_of(folder, before)) {
        const Place place = folder_place(folder);
        const std::uint32_t g = groups_.find(place);
        if (g != kNone) is_folder_[g] = true;
        // A folder named as an entry's partial file: that entry cannot keep
        // its name either.
        if (ends_with(place.name, kPartial)) {
          const std::uint32_t owner = groups_.find(without_end(place, kPartial.size()));
          if (owner != kNone) is_folder_[owner] = true;
        }
        folder = place.dir;
      }
      before = item.path;
    }
  }

  // Every folder an entry needs, for checking renamed entries.
  const FolderIndex& folders() {
    if (folder_index_) return *folder_index_;
    folder_index_.emplace(items_.size(), FolderAt{&folders_});
    for (const MediaItem& item : items_) {
      std::string_view folder = item.path;
      while (!folder.empty()) {
        const Place place = folder_place(folder);
        if (folder_index_->contains(place)) break;  // and so are its parents
        folders_.push_back(place);
        folder_index_->insert(static_cast<std::uint32_t>(folders_.size() - 1));
        folder = place.dir;
      }
    }
    return *folder_index_;
  }

  void join(std::uint32_t i, bool first) {
    const Place place = file_place(i);
    const std::uint64_t hash = hash_place(place);
    std::uint32_t g = groups_.find(place, hash);
    if (g == kNone) {
      g = static_cast<std::uint32_t>(heads_.size());
      heads_.push_back(i);
      // The first pass marks folders for all groups at once.
      is_folder_.push_back(!first && (folders().contains(place) || partial_is_folder(place)));
      group_of_[i] = g;
      groups_.insert(g, hash);
      return;
    }
    const std::uint32_t head = heads_[g];
    next_[i] = head;
    prev_[i] = kNone;
    prev_[head] = i;
    heads_[g] = i;
    group_of_[i] = g;
  }

  // Before the entry's name changes: the group's place is read from it.
  void leave(std::uint32_t i) {
    const std::uint32_t g = group_of_[i];
    if (heads_[g] == i && next_[i] == kNone) {
      groups_.erase(g);
      heads_[g] = kNone;
    } else {
      if (prev_[i] != kNone) next_[prev_[i]] = next_[i];
      if (next_[i] != kNone) prev_[next_[i]] = prev_[i];
      if (heads_[g] == i) heads_[g] = next_[i];
    }
    next_[i] = prev_[i] = kNone;
    group_of_[i] = kNone;
  }

  // Members of group `g` that must change: all of them when the place is
  // wrong for any entry, else, when entries with other ids share it, the
  // least tagged.
  void collect_changes(std::uint32_t g, std::vector<std::uint32_t>& raise) {
    const std::uint32_t head = heads_[g];
    const bool misplaced = is_folder_[g] || moved_aside_or_partial(file_place(head));
    const std::string& first_id = items_[head].id;
    bool shared = false;
    std::uint8_t lowest = kTopLevel;
    for (std::uint32_t i = head; i != kNone; i = next_[i]) {
      shared = shared || items_[i].id != first_id;
      lowest = std::min(lowest, levels_[i]);
    }
    for (std::uint32_t i = head; i != kNone; i = next_[i]) {
      if (levels_[i] == kTopLevel) continue;
      if (misplaced || (shared && levels_[i] == lowest)) raise.push_back(i);
    }
  }

  // A name files moved aside have, or another entry's partial file.
  bool moved_aside_or_partial(Place place) {
    if (is_moved_aside_name(place.name) || is_part_mark_name(place.name)) return true;
    return ends_with(place.name, kPartial) && groups_.contains(without_end(place, kPartial.size()));
  }

  // Whether the partial file of an entry at `place` would stand where other
  // entries need a folder.
  bool partial_is_folder(Place place) {
    const std::string partial = std::string(place.name) + std::string(kPartial);
    return folders().contains(Place{place.dir, partial});
  }

  static Place without_end(Place place, std::size_t bytes) {
    return {place.dir, place.name.substr(0, place.name.size() - bytes)};
  }

  void retag(std::uint32_t i) {
    MediaItem& item = items_[i];
    if (levels_[i] == 0) plain_.emplace(i, item.filename);
    ++levels_[i];
    item.filename = tagged_file_name(plain_.at(i), tag_at(item.id, tag_, levels_[i]));
  }

  // The groups the renamed entries joined, and those holding their partial
  // files' names.
  std::vector<std::uint32_t> touched_by(const std::vector<std::uint32_t>& renamed) const {
    std::vector<std::uint32_t> out;
    std::string partial;
    for (std::uint32_t i : renamed) {
      out.push_back(group_of_[i]);
      const Place place = file_place(i);
      partial.assign(place.name).append(kPartial);
      const std::uint32_t g = groups_.find(Place{place.dir, partial});
      if (g != kNone) out.push_back(g);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }

  std::span<MediaItem> items_;
  NameTag tag_;
  std::vector<std::uint8_t> levels_;
  std::vector<std::uint32_t> group_of_;  // per entry
  std::vector<std::uint32_t> next_;      // per entry: the group's next member
  std::vector<std::uint32_t> prev_;
  std::vector<std::uint32_t> heads_;  // per group: its first member, kNone once empty
  std::vector<bool> is_folder_;       // per group: an entry needs a folder there
  std::unordered_map<std::uint32_t, std::string> plain_;  // names before the first tag
  PlaceIndex<GroupAt> groups_;
  std::vector<Place> folders_;  // views into the entries' paths
  std::optional<FolderIndex> folder_index_;
};

}  // namespace

namespace {

// For a handful of entries (a posting's files) comparing every pair is
// cheaper than building indexes: true when none of them can meet.
bool plainly_apart(std::span<const MediaItem> items) {
  for (std::size_t a = 0; a < items.size(); ++a) {
    const MediaItem& one = items[a];
    if (ends_with(one.filename, kPartial) || is_moved_aside_name(one.filename)) return false;
    if (is_part_mark_name(one.filename)) return false;
    for (std::size_t b = a + 1; b < items.size(); ++b) {
      const MediaItem& other = items[b];
      if (one.path == other.path && one.filename == other.filename && one.id != other.id) {
        return false;
      }
    }
    const std::string partial = one.filename + std::string(kPartial);
    for (const MediaItem& other : items) {
      if (needs_folder_at(other.path, one.path, one.filename) ||
          needs_folder_at(other.path, one.path, partial)) {
        return false;
      }
    }
  }
  return true;
}

constexpr std::size_t kPairwiseLimit = 16;

}  // namespace

void make_names_distinct(std::span<MediaItem> items, NameTag tag) {
  if (items.size() <= kPairwiseLimit && plainly_apart(items)) return;
  NameResolver(items, tag).run();
}

}  // namespace orv
