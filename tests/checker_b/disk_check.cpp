#include "checker_b/disk_check.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

namespace orv::check {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

std::optional<std::string> read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool is_part_name(const fs::path& path) {
  const std::string name = path.filename().string();
  return name.size() > 5 && name.ends_with(".part");
}

// The mark the core keeps beside a part file: ".a.mp4.resume.part" for
// "a.mp4.part". Not a download: judged by whether its part file is there.
bool is_mark_name(const fs::path& path) {
  const std::string name = path.filename().string();
  return name.size() > 13 && name.front() == '.' && name.ends_with(".resume.part");
}

fs::path part_of_mark(const fs::path& mark) {
  const std::string name = mark.filename().string();
  return mark.parent_path() / (name.substr(1, name.size() - 13) + ".part");
}

std::string shown(const fs::path& root, const fs::path& path) {
  return "'" + path.lexically_relative(root).string() + "'";
}

std::size_t find_file(const std::vector<DiskFile>& disk, const fs::path& path) {
  for (std::size_t i = 0; i < disk.size(); ++i) {
    if (disk[i].path == path) return i;
  }
  return kNone;
}

// Where a file moved aside may be: its name with ".__moved", or with
// ".__moved-N" when that name was taken.
std::vector<fs::path> moved_names(const fs::path& path) {
  std::vector<fs::path> names = {path.string() + ".__moved"};
  for (int n = 1; n <= 20; ++n) names.push_back(path.string() + ".__moved-" + std::to_string(n));
  return names;
}

// Finds each kept file on disk and marks it claimed; a finding for each one
// lost, changed, or (once the job is `finished`) moved aside although no
// folder took its place.
std::vector<bool> claim_kept(const fs::path& root, const std::vector<DiskFile>& disk,
                             const std::vector<KeptFile>& kept, const VersionBook& book,
                             bool finished, bool with_part_files, Findings& findings) {
  std::vector<bool> claimed(disk.size(), false);
  for (const KeptFile& k : kept) {
    if (!with_part_files && is_part_name(k.path)) continue;  // not read this time
    const std::size_t at = find_file(disk, k.path);
    if (at != kNone && !claimed[at] &&
        (disk[at].bytes == k.bytes || (k.seed && book.is_version_of(*k.seed, disk[at].bytes)))) {
      claimed[at] = true;
      continue;
    }
    std::size_t moved = kNone;
    for (const fs::path& name : moved_names(k.path)) {
      const std::size_t i = find_file(disk, name);
      if (i != kNone && !claimed[i] && disk[i].bytes == k.bytes) {
        moved = i;
        break;
      }
    }
    std::error_code error;
    if (moved != kNone) {
      claimed[moved] = true;
      // Until the job is done its folder may yet come (a kill between the
      // two steps).
      // A file at a part file's name without a mark is moved aside before
      // the transfer starts there.
      if (finished && !fs::is_directory(k.path, error) && !is_part_name(k.path)) {
        findings.add(k.label + " " + shown(root, k.path) + " was moved aside to " +
                     shown(root, disk[moved].path) + " though no folder took its place");
      }
      continue;
    }
    // An empty file holds nothing to keep: a rename may replace it.
    if (k.bytes.empty() && at == kNone) continue;
    findings.add(
        k.label + " " + shown(root, k.path) + " is lost: " +
        (at == kNone ? "nothing is there" : "it now holds " + book.describe(disk[at].bytes)));
  }
  return claimed;
}

// Entries to files of their folders, each file holding a whole version of
// its entry. Files no one kept are preferred: an entry whose file an earlier
// job left takes that file only when no new one holds its bytes.
class Matching {
 public:
  Matching(const std::vector<Entry>& entries, const std::vector<DiskFile>& disk,
           const std::vector<bool>& kept, const fs::path& root, const VersionBook& book)
      : kept_(kept), candidates_(entries.size()), file_owner_(disk.size(), kNone) {
    for (std::size_t e = 0; e < entries.size(); ++e) {
      const fs::path folder = root / entries[e].folder;
      for (std::size_t f = 0; f < disk.size(); ++f) {
        if (is_part_name(disk[f].path) && !entries[e].part_name) continue;
        // A file whose size the catalog gives is the entry's only at that
        // size; one without may keep an earlier version.
        const bool sized = entries[e].file.announced && entries[e].file.size > 0 &&
                           !entries[e].label.starts_with("artwork");
        if (sized && disk[f].bytes.size() != entries[e].file.size) continue;
        if (disk[f].path.parent_path() == folder &&
            book.is_version_of(entries[e].file.seed, disk[f].bytes)) {
          candidates_[e].push_back(f);
        }
      }
    }
    for (bool with_kept : {false, true}) {
      for (std::size_t e = 0; e < entries.size(); ++e) {
        if (file_of(e) != kNone) continue;
        std::vector<bool> seen(disk.size(), false);
        assign(e, with_kept, seen);
      }
    }
  }

  std::size_t file_of(std::size_t entry) const {
    auto at = std::find(file_owner_.begin(), file_owner_.end(), entry);
    return at == file_owner_.end() ? kNone : static_cast<std::size_t>(at - file_owner_.begin());
  }
  bool owned(std::size_t file) const { return file_owner_[file] != kNone; }

 private:
  // One augmenting path: the entry takes a free file, or one whose entry
  // can move to another.
  bool assign(std::size_t entry, bool with_kept, std::vector<bool>& seen) {
    for (std::size_t f : candidates_[entry]) {
      if (seen[f] || (kept_[f] && !with_kept)) continue;
      seen[f] = true;
      if (file_owner_[f] == kNone || assign(file_owner_[f], with_kept, seen)) {
        file_owner_[f] = entry;
        return true;
      }
    }
    return false;
  }

  const std::vector<bool>& kept_;
  std::vector<std::vector<std::size_t>> candidates_;
  std::vector<std::size_t> file_owner_;
};

// The files of `folder` no entry took and no one placed or kept there.
std::string folder_listing(const fs::path& root, const fs::path& folder,
                           const std::vector<DiskFile>& disk, const std::vector<bool>& kept,
                           const Matching& matching, const VersionBook& book) {
  std::string text;
  for (std::size_t f = 0; f < disk.size(); ++f) {
    if (disk[f].path.parent_path() != folder || matching.owned(f) || kept[f]) continue;
    text += "; there: " + shown(root, disk[f].path) + " " + book.describe(disk[f].bytes);
  }
  return text.empty() ? "; no other file there" : text;
}

}  // namespace

std::vector<DiskFile> scan(const fs::path& folder, bool with_part_files) {
  std::vector<DiskFile> files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file(error) || is_mark_name(it->path())) continue;
    if (!with_part_files && is_part_name(it->path())) continue;
    // A file renamed away meanwhile (a host still runs) is not one to judge.
    if (std::optional<std::string> bytes = read_all(it->path())) {
      files.push_back({it->path(), std::move(*bytes)});
    }
  }
  std::sort(files.begin(), files.end(),
            [](const DiskFile& a, const DiskFile& b) { return a.path < b.path; });
  return files;
}

void check_unfinished(const fs::path& root, const VersionBook& book,
                      const std::vector<KeptFile>& kept, Hosts hosts, Findings& findings) {
  // Part files of running hosts change while they are read: not judged then.
  const bool with_part_files = hosts == Hosts::stopped;
  const std::vector<DiskFile> disk = scan(root.parent_path(), with_part_files);
  const std::vector<bool> claimed =
      claim_kept(root, disk, kept, book, false, with_part_files, findings);
  for (std::size_t f = 0; f < disk.size(); ++f) {
    if (claimed[f] || !book.whole(disk[f].bytes).empty()) continue;
    if (is_part_name(disk[f].path)) {
      if (book.starts_a_version(disk[f].bytes)) continue;
      findings.add("partial file " + shown(root, disk[f].path) +
                   " is not the start of any version served: " + book.describe(disk[f].bytes));
    } else {
      findings.add(
          "file " + shown(root, disk[f].path) +
          " under a final name is no whole version served: " + book.describe(disk[f].bytes));
    }
  }
}

std::map<std::string, fs::path> check_finished(const fs::path& root,
                                               const std::vector<Entry>& entries,
                                               const VersionBook& book,
                                               const std::vector<KeptFile>& kept,
                                               Findings& findings) {
  const std::vector<DiskFile> disk = scan(root.parent_path(), true);
  const std::vector<bool> claimed = claim_kept(root, disk, kept, book, true, true, findings);
  const Matching matching(entries, disk, claimed, root, book);
  std::map<std::string, fs::path> files;
  for (std::size_t e = 0; e < entries.size(); ++e) {
    const std::size_t f = matching.file_of(e);
    if (f != kNone) {
      files[entries[e].label] = disk[f].path;
      continue;
    }
    findings.add(entries[e].label + ": no file of its own in '" + entries[e].folder + "'" +
                 folder_listing(root, root / entries[e].folder, disk, claimed, matching, book));
  }
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root.parent_path(), error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (is_mark_name(it->path()) && !fs::exists(part_of_mark(it->path()))) {
      findings.add("mark left without its part file: " + shown(root, it->path()));
    }
  }
  for (std::size_t f = 0; f < disk.size(); ++f) {
    if (claimed[f] || matching.owned(f)) continue;
    // An older whole version moved aside when the file changed on the
    // service: kept, never written over.
    if (disk[f].path.filename().string().find(".__moved") != std::string::npos &&
        !book.whole(disk[f].bytes).empty()) {
      continue;
    }
    findings.add((is_part_name(disk[f].path) ? "partial file left behind: " : "stray file: ") +
                 shown(root, disk[f].path) + " " + book.describe(disk[f].bytes));
  }
  return files;
}

}  // namespace orv::check
