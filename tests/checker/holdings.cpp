#include "checker/holdings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <string_view>

#include "catalog/naming.h"
#include "download/part_marks.h"
#include "standin/paths.h"
#include "support/sandbox.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

std::size_t digest_of(std::string_view bytes) {
  return std::hash<std::string_view>{}(bytes);
}

// The bytes of a regular file, or nothing: a second home may put a folder
// where a file was between the listing and the read, so the type is checked
// on the opened descriptor, not on the name.
std::optional<std::string> read_if_regular(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::optional<std::string> bytes;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    bytes.emplace();
    char block[1 << 16];
    ssize_t got = 0;
    while ((got = ::read(fd, block, sizeof block)) > 0) bytes->append(block, got);
    if (got < 0) bytes.reset();
  }
  ::close(fd);
  return bytes;
}

std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::vector<std::string> split(const std::string& relative) {
  std::vector<std::string> parts;
  for (const auto& part : fs::path(relative)) parts.push_back(part.string());
  return parts;
}

// Where two texts of one length first differ (their length when they do not).
std::size_t first_difference(std::string_view a, std::string_view b) {
  const auto [at, unused] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return static_cast<std::size_t>(at - a.begin());
}

}  // namespace

Holdings::Holdings(const standin::Server& server, std::uint64_t studio, fs::path root,
                   std::string studio_folder)
    : server_(server),
      studio_(studio),
      root_(std::move(root)),
      studio_folder_(std::move(studio_folder)) {
  refresh();
}

std::string Holdings::folder_of(const standin::HeldFile& file) const {
  if (file.posting_id) return std::to_string(*file.posting_id) + (file.artwork ? "/artwork" : "");
  std::string folder = studio_folder_;
  for (const std::string& part : file.folders) folder += "/" + part;
  return folder;
}

void Holdings::refresh() {
  held_ = server_.held_files(studio_);
  for (auto& [path, source] : sources_) {
    source.entries_now = 0;
    source.folders_now.clear();
    source.names_now.clear();
  }
  for (const standin::HeldFile& file : held_) {
    Source& source = sources_[file.path];
    source.host = file.host;
    source.path = file.path;
    source.size = file.size;
    source.by_posting = file.posting_id.has_value();
    source.folders.insert(folder_of(file));
    source.folders_now.insert(folder_of(file));
    if (!file.name.empty()) source.names_now.insert(file.name);
    ++source.entries_now;
  }
  catch_up_revisions();
}

void Holdings::catch_up_revisions() {
  for (auto& [path, source] : sources_) {
    const std::uint64_t newest = server_.revision(path);
    while (source.digests.size() <= newest) {
      const std::string bytes =
          server_.expected_bytes(source.host, source.path, source.digests.size());
      source.digests.push_back(digest_of(bytes));
    }
  }
}

std::vector<ServedFile> Holdings::served() const {
  std::vector<ServedFile> out;
  std::set<std::string> seen;
  for (const standin::HeldFile& file : held_) {
    if (seen.insert(file.path).second) out.push_back(ServedFile{file.host, file.path});
  }
  return out;
}

void Holdings::add_user_file(const std::string& relative, const std::string& content) {
  const fs::path path = root_ / relative;
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
  user_files_[relative] = digest_of(content);
}

DiskScan Holdings::scan() const {
  DiskScan out;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root_, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // A second home may rename or remove a file while it is looked at.
    std::error_code gone;
    if (!it->is_regular_file(gone)) continue;
    const std::optional<std::string> bytes = read_if_regular(it->path());
    if (!bytes) continue;
    out[it->path().lexically_relative(root_).string()] = FileSeen{bytes->size(), digest_of(*bytes)};
  }
  return out;
}

std::optional<Holdings::Identity> Holdings::identify(const FileSeen& file) const {
  for (const auto& [relative, digest] : user_files_) {
    if (digest == file.digest) return Identity{};
  }
  for (const auto& [path, source] : sources_) {
    if (source.size != file.size) continue;
    for (std::uint64_t r = 0; r < source.digests.size(); ++r) {
      if (source.digests[r] == file.digest) return Identity{&source, r};
    }
  }
  return std::nullopt;
}

// What an unknown file is made of, judged against every version of every
// file the service held: a part of one, or one version's start with
// another's rest.
std::string Holdings::describe_unknown(const std::string& relative, const FileSeen& file) const {
  const std::string bytes = read_text(root_ / relative);
  std::string out = relative + " (" + std::to_string(file.size) + " bytes) is no whole file served";
  for (const auto& [path, source] : sources_) {
    for (std::uint64_t r = 0; r < source.digests.size(); ++r) {
      const std::string version = server_.expected_bytes(source.host, path, r);
      const std::size_t same = first_difference(bytes, version);
      if (same < 4096 && same < bytes.size()) continue;
      out += "; its first " + std::to_string(same) + " bytes are version " + std::to_string(r) +
             " of " + source.host + path + " (" + std::to_string(version.size()) + " bytes)";
      for (std::uint64_t other = 0; other < source.digests.size(); ++other) {
        if (other == r || version.size() != bytes.size()) continue;
        const std::string next = server_.expected_bytes(source.host, path, other);
        if (std::string_view(bytes).substr(same) == std::string_view(next).substr(same)) {
          out += ", the rest version " + std::to_string(other);
        }
      }
    }
  }
  return out;
}

// A file a client moved aside because a folder had to stand where it stood:
// its name is that place's with ".__moved" (and "-<n>") added, and the
// place is a folder now. A stored file's own name may end so too.
namespace {

// Where a name given by moving aside ends: past ".__moved" and a "-N" after
// it; npos when `name` at `at` does not continue so.
std::size_t moved_suffix_end(std::string_view name, std::size_t at) {
  constexpr std::string_view kMoved = ".__moved";
  if (name.substr(at, kMoved.size()) != kMoved) return std::string_view::npos;
  std::size_t end = at + kMoved.size();
  if (end < name.size() && name[end] == '-') {
    const std::size_t digits = name.find_first_not_of("0123456789", end + 1);
    const std::size_t stop = digits == std::string_view::npos ? name.size() : digits;
    if (stop == end + 1) return std::string_view::npos;
    end = stop;
  }
  return end == name.size() || name[end] == '/' ? end : std::string_view::npos;
}

// Whether `now` is `relative` with one of its files or folders moved aside:
// "a/b/c" as "a/b.__moved/c" or "a/b/c.__moved-2".
bool is_moved_copy(const std::string& relative, const std::string& now) {
  for (std::size_t end = relative.find('/');; end = relative.find('/', end + 1)) {
    const std::size_t cut = end == std::string::npos ? relative.size() : end;
    if (now.compare(0, cut, relative, 0, cut) == 0) {
      const std::size_t rest = moved_suffix_end(now, cut);
      if (rest != std::string::npos && now.compare(rest, std::string::npos, relative, cut) == 0) {
        return true;
      }
    }
    if (end == std::string::npos) return false;
  }
}

}  // namespace

// A file moved aside because a folder took its name ("x.__moved", beside
// the folder "x"), or a file in a folder moved aside because a part file took
// its name ("a.pdf.part.__moved/inner.txt"). Catalog folders may be named
// like moved files, never like moved part-file folders.
bool Holdings::moved_aside(const std::string& relative) const {
  const std::size_t last = relative.rfind('/') + 1;  // 0 without a folder
  for (std::size_t at = relative.find(".__moved"); at != std::string::npos;
       at = relative.find(".__moved", at + 1)) {
    const std::size_t end = moved_suffix_end(relative, at);
    if (end == std::string::npos) continue;
    if (end != relative.size()) {
      if (std::string_view(relative).substr(0, at).ends_with(".part")) return true;
      continue;
    }
    std::error_code error;
    if (at >= last && fs::is_directory(root_ / relative.substr(0, at), error)) return true;
  }
  return false;
}

// Where it was, or moved aside unchanged for a folder.
bool Holdings::user_file_kept(const DiskScan& now, const std::string& relative,
                              std::size_t digest) const {
  auto same = [&](const std::string& at) {
    auto it = now.find(at);
    return it != now.end() && it->second.digest == digest;
  };
  if (same(relative)) return true;
  for (const auto& [at, file] : now) {
    if (at.starts_with(relative + ".__moved") && moved_aside(at) && same(at)) return true;
  }
  return false;
}

std::optional<std::string> Holdings::entry_folder(const Source& source,
                                                  const std::string& relative) const {
  const std::vector<std::string> parts = split(relative);
  if (parts.empty() || parts.front() != studio_folder_) return std::nullopt;
  if (!source.by_posting) return fs::path(relative).parent_path().string();
  // "{studio}/{playlist}/{posting}/name" or ".../{posting}/artwork/name".
  if (parts.size() == 4) return parts[2];
  if (parts.size() == 5 && parts[3] == "artwork") return parts[2] + "/artwork";
  return std::nullopt;
}

void Holdings::before_replacing(const std::string& path, const DiskScan& now) {
  Source& source = sources_.at(path);
  source.stale_allowed = copies(now, false)[path];
}

void Holdings::replaced_by_fault(const std::string& path) {
  sources_.at(path).fault_replaced = true;
}

std::map<std::string, std::size_t> Holdings::copies(const DiskScan& scan, bool newest_only) const {
  std::map<std::string, std::size_t> out;
  for (const auto& [relative, file] : scan) {
    if (moved_aside(relative)) continue;
    std::optional<Identity> found = identify(file);
    if (!found || found->source == nullptr) continue;
    const std::optional<std::string> folder = entry_folder(*found->source, relative);
    if (!folder || !found->source->folders_now.contains(*folder)) continue;
    if (newest_only && found->revision + 1 != found->source->digests.size()) continue;
    ++out[found->source->path];
  }
  return out;
}

void Holdings::expect_nothing_lost(const DiskScan& before, const DiskScan& after,
                                   const std::string& when) {
  catch_up_revisions();
  for (const auto& [relative, file] : before) {
    // A part file, even one whose bytes are all there, is not the user's
    // yet (a stored file's own name ending so is checked at the end).
    if (relative.ends_with(".part")) continue;
    // An empty file holds nothing to lose: a download may replace it.
    if (file.size == 0) continue;
    std::optional<Identity> was = identify(file);
    if (!was) continue;  // not a whole file: nothing to lose (reported at the end)
    const bool moved = std::any_of(after.begin(), after.end(), [&](const auto& entry) {
      return entry.second.digest == file.digest && is_moved_copy(relative, entry.first);
    });
    auto now = after.find(relative);
    if (now != after.end()) {
      if (now->second.digest == file.digest || moved) continue;
      std::optional<Identity> is = identify(now->second);
      const bool newer =
          was->source != nullptr && is && is->source == was->source && is->revision > was->revision;
      auto held = [](const std::optional<Identity>& id) -> std::string {
        if (!id) return "bytes of no version";
        if (id->source == nullptr) return "a file of the user's";
        return id->source->path + " revision " + std::to_string(id->revision);
      };
      std::string beside;
      const std::string folder = relative.substr(0, relative.rfind('/') + 1);
      for (const DiskScan* scan : {&before, &after}) {
        beside += scan == &before ? "\n before:" : "\n after:";
        for (const auto& [path, seen] : *scan) {
          if (path.rfind(folder, 0) == 0 && path.find('/', folder.size()) == std::string::npos) {
            beside += "\n  " + path + " (" + held(identify(seen)) + ")";
          }
        }
      }
      EXPECT_TRUE(newer) << when << ": " << relative
                         << " was overwritten with other bytes: it held " << held(was) << ", now "
                         << held(is) << "; in its folder now:" << beside;
      continue;
    }
    EXPECT_TRUE(moved) << when << ": " << relative << " is gone";
  }
}

void Holdings::expect_each_entry_once(const DiskScan& start, const DiskScan& now,
                                      const std::string& when) {
  catch_up_revisions();
  std::map<std::string, std::vector<std::string>> fresh;
  for (const auto& [relative, file] : now) {
    if (start.contains(relative) || moved_aside(relative) || relative.ends_with(".part")) continue;
    std::optional<Identity> found = identify(file);
    if (found && found->source != nullptr) fresh[found->source->path].push_back(relative);
  }
  for (const auto& [path, copies] : fresh) {
    const Source& source = sources_.at(path);
    std::string where;
    for (const std::string& relative : copies) where += " " + relative;
    EXPECT_LE(copies.size(), source.entries_now)
        << when << ": " << source.host << path << " was downloaded to" << where << "; it has "
        << source.entries_now << " entries";
  }
}

namespace {

// A part file's mark whose part file is gone.
bool is_stale_mark(const std::string& relative, const DiskScan& now) {
  const fs::path path(relative);
  const std::string name = path.filename().string();
  if (!is_part_mark_name(name)) return false;
  const std::string final_name =
      name.substr(1, name.size() - 1 - std::string(".resume.part").size());
  return !now.contains((path.parent_path() / (final_name + ".part")).string());
}

}  // namespace

void Holdings::state_cleared(const DiskScan& now) {
  for (const auto& [relative, file] : now) {
    if (relative.ends_with(".part")) orphan_parts_.insert(relative);
  }
}

void Holdings::expect_backup_complete(const DiskScan& now, const DownloadState& state) {
  catch_up_revisions();
  std::set<std::string> failed_parts = orphan_parts_;
  for (const DownloadItem& item : state.failed) {
    const std::string part = item.path + "/" + item.filename + ".part";
    failed_parts.insert(fs::path(part).lexically_relative(root_).string());
    failed_parts.insert(part_mark_path(part).lexically_relative(root_).string());
  }
  for (const auto& [relative, file] : now) {
    std::optional<Identity> found = identify(file);
    if (!found && failed_parts.contains(relative)) continue;
    if (!found && is_stale_mark(relative, now)) {
      // A kill between a finished file's rename and the removal of its
      // part file's mark leaves the mark alone; it names no file any more.
      std::cout << "[check] a mark without its part file: " << relative << std::endl;
      continue;
    }
    if (!found) {
      ADD_FAILURE() << describe_unknown(relative, file);
      continue;
    }
    if (found->source != nullptr && !moved_aside(relative)) {
      const std::optional<std::string> folder = entry_folder(*found->source, relative);
      EXPECT_TRUE(folder && found->source->folders.contains(*folder))
          << relative << " holds " << found->source->host << found->source->path
          << ", whose entries belong in " << *found->source->folders.begin();
    }
  }
  for (const auto& [relative, digest] : user_files_) {
    EXPECT_TRUE(user_file_kept(now, relative, digest))
        << "the user's file " << relative << " is gone or changed";
  }
  const std::map<std::string, std::size_t> any = copies(now, false);
  const std::map<std::string, std::size_t> newest = copies(now, true);
  for (const auto& [path, source] : sources_) {
    if (source.entries_now == 0) continue;
    const std::size_t have = any.contains(path) ? any.at(path) : 0;
    std::string beside;
    for (const std::string& name : source.names_now) beside += "\n  (listed as \"" + name + "\")";
    for (const auto& [relative, file] : now) {
      const std::optional<std::string> folder = entry_folder(source, relative);
      if (!folder || !source.folders_now.contains(*folder)) continue;
      const std::optional<Identity> held = identify(file);
      beside += "\n  " + relative;
      if (held && held->source != nullptr) {
        beside +=
            " (holds " + held->source->path + " revision " + std::to_string(held->revision) + ")";
      }
    }
    EXPECT_GE(have, source.entries_now)
        << source.host << path << " (" << *source.folders_now.begin() << ") has " << have
        << " copies for " << source.entries_now << " entries; in its folder:" << beside;
    if (source.fault_replaced) continue;
    const std::size_t fresh = newest.contains(path) ? newest.at(path) : 0;
    EXPECT_GE(fresh + source.stale_allowed, source.entries_now)
        << source.host << path << " changed before its copy was made, yet " << fresh
        << " copies hold its newest bytes for " << source.entries_now << " entries";
  }
  expect_failures_only_for_dropped(state, now);
}

void Holdings::expect_failures_only_for_dropped(const DownloadState& state,
                                                const DiskScan& now) const {
  const std::map<std::string, std::size_t> any = copies(now, false);
  for (const DownloadItem& item : state.failed) {
    std::string path;
    if (item.key) {
      path = standin::stored_file_path(studio_, *item.key);
    } else if (item.url) {
      const std::size_t host_end = item.url->find('/', item.url->find("://") + 3);
      path = percent_decoded(item.url->substr(host_end, item.url->find('?') - host_end));
    }
    const bool held = std::any_of(held_.begin(), held_.end(),
                                  [&](const standin::HeldFile& f) { return f.path == path; });
    if (!held) continue;
    // An item queued by an earlier job under a name the file no longer has
    // may fail (its final path became another entry's folder) while the
    // file itself is backed up under its new name: noise, not a loss.
    const Source& source = sources_.at(path);
    if (any.contains(path) && any.at(path) >= source.entries_now) {
      std::cout << "[check] an item of an earlier job failed, though its file is backed up: "
                << item.path << "/" << item.filename << ": " << item.error.value_or("")
                << std::endl;
      continue;
    }
    ADD_FAILURE() << item.path << "/" << item.filename
                  << " failed, yet the service holds it: " << item.error.value_or("");
  }
}

std::uint64_t Holdings::total_bytes() const {
  std::uint64_t total = 0;
  for (const standin::HeldFile& file : held_) total += file.size;
  return total;
}

}  // namespace orv::test
