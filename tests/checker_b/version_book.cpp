#include "checker_b/version_book.h"

#include <algorithm>

namespace orv::check {
namespace {

std::size_t common_start(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  // Whole blocks first: a splice is found in a few MB of equal bytes.
  while (i + 4096 <= n && a.substr(i, 4096) == b.substr(i, 4096)) i += 4096;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

std::string range_text(std::size_t from, std::size_t length) {
  return std::to_string(from) + "-" + std::to_string(from + length - 1);
}

}  // namespace

void VersionBook::note(const Entry& entry, const standin::Server& server) {
  const std::uint64_t last = entry.file.revision + server.revision(entry.address.path);
  for (std::uint64_t revision = entry.file.revision; revision <= last; ++revision) {
    const Key key{entry.file.seed, revision, entry.file.size};
    if (versions_.contains(key)) continue;
    standin::DefinedFile file = entry.file;
    file.revision = revision;
    Version& added = versions_[key];
    added = {entry.label + " (revision " + std::to_string(revision) + ")", entry.file.seed,
             standin::defined_file_bytes(file)};
    by_size_.emplace(file.size, &added);
  }
}

std::vector<const Version*> VersionBook::whole(std::string_view content) const {
  std::vector<const Version*> found;
  auto [from, to] = by_size_.equal_range(content.size());
  for (auto it = from; it != to; ++it) {
    if (it->second->bytes == content) found.push_back(it->second);
  }
  return found;
}

bool VersionBook::is_version_of(std::uint64_t seed, std::string_view content) const {
  const std::vector<const Version*> found = whole(content);
  return std::any_of(found.begin(), found.end(), [&](const Version* v) { return v->seed == seed; });
}

bool VersionBook::starts_a_version(std::string_view content) const {
  for (auto it = by_size_.lower_bound(content.size()); it != by_size_.end(); ++it) {
    if (std::string_view(it->second->bytes).substr(0, content.size()) == content) return true;
  }
  return false;
}

// Splits `content` into runs that are bytes of a served version, each at
// the same place (a resumed download), from its start (a download begun
// again) or, failing both, wherever its first bytes are found; the longest
// run at each step.
std::string VersionBook::describe(std::string_view content) const {
  if (content.empty()) return "empty";
  if (const auto found = whole(content); !found.empty()) return "all of " + found[0]->label;
  std::string text;
  std::size_t at = 0;
  while (at < content.size()) {
    std::size_t best = 0;
    std::string what;
    for (const auto& [key, version] : versions_) {
      const std::string_view bytes = version.bytes;
      if (at < bytes.size()) {
        const std::size_t same_place = common_start(content.substr(at), bytes.substr(at));
        if (same_place > best) {
          best = same_place;
          what = "bytes " + range_text(at, best) + " of " + version.label;
        }
      }
      const std::size_t from_start = common_start(content.substr(at), bytes);
      if (from_start > best) {
        best = from_start;
        what = "bytes " + range_text(0, best) + " of " + version.label;
      }
    }
    if (best == 0) {
      // Bytes of a version written at another place (two writers of one
      // file): found by their first few bytes.
      const std::string_view probe = content.substr(at, 32);
      for (const auto& [key, version] : versions_) {
        const std::size_t found =
            probe.size() < 8 ? std::string_view::npos : std::string_view(version.bytes).find(probe);
        if (found == std::string_view::npos) continue;
        const std::size_t length =
            common_start(content.substr(at), std::string_view(version.bytes).substr(found));
        if (length > best) {
          best = length;
          what = "bytes " + range_text(found, best) + " of " + version.label;
        }
      }
    }
    if (!text.empty()) text += ", then ";
    if (best == 0) {
      text += std::to_string(content.size() - at) + " bytes of nothing served";
      break;
    }
    text += what;
    at += best;
  }
  return std::to_string(content.size()) + " bytes: " + text;
}

}  // namespace orv::check
