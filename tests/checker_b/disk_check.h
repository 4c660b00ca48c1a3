// What the checker finds on disk against its own model: every entry a file
// of its own holding a whole version of it, files placed beforehand and
// files of earlier jobs untouched (or moved aside where a folder had to
// go), no partial file left by a finished job, nothing spliced meanwhile.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "checker_b/studio_model.h"
#include "checker_b/version_book.h"

namespace orv::check {

// Failures of one seed, one line each.
struct Findings {
  std::vector<std::string> lines;
  void add(std::string line) { lines.push_back(std::move(line)); }
  bool empty() const { return lines.empty(); }
};

// A file that must keep its bytes: placed by the checker before the first
// job, or left by an earlier job. An earlier job's file may hold another
// whole version of its entry's file instead (drawn from `seed`): an item
// whose completion a kill kept from the state file is fetched again, and
// the service may have revised the file meanwhile.
struct KeptFile {
  std::filesystem::path path;
  std::string bytes;
  std::string label;
  std::optional<std::uint64_t> seed;
};

struct DiskFile {
  std::filesystem::path path;
  std::string bytes;
};
// Every regular file under `folder`, in path order (".part" files only
// `with_part_files`).
std::vector<DiskFile> scan(const std::filesystem::path& folder, bool with_part_files);

// The download folder `root`; what is checked is all of its parent folder,
// so files placed beside it count too.

// While a job is unfinished: a file under a final name is a whole version,
// kept files are untouched, and (when no host runs: a part file being
// emptied and written again may be read half old, half new) a ".part" file
// is the start of a version. Running hosts' part files are not read.
enum class Hosts { stopped, running };
void check_unfinished(const std::filesystem::path& root, const VersionBook& book,
                      const std::vector<KeptFile>& kept, Hosts hosts, Findings& findings);

// After a job: the file each entry has (by label); a finding for every entry
// without one, every kept file lost or changed, every file left over.
std::map<std::string, std::filesystem::path> check_finished(const std::filesystem::path& root,
                                                            const std::vector<Entry>& entries,
                                                            const VersionBook& book,
                                                            const std::vector<KeptFile>& kept,
                                                            Findings& findings);

}  // namespace orv::check
