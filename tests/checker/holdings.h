// The whole-job checker's oracle: what the service holds and has held (the
// stand-in's own records, never the client's reading of them), and what the
// download folder must show for it. Files are told apart by their bytes, so
// the client's choice of names is not second-guessed; only the folders a
// catalog entry must land in are checked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/download_state.h"
#include "standin/standin.h"
#include "support/random_faults.h"

namespace orv::test {

// A file on disk under the download root.
struct FileSeen {
  std::uint64_t size = 0;
  std::size_t digest = 0;
};
// Every file under the download root, by its path relative to the root.
using DiskScan = std::map<std::string, FileSeen>;

class Holdings {
 public:
  // `studio_folder` is the folder a client keeps the studio's files in.
  Holdings(const standin::Server& server, std::uint64_t studio, std::filesystem::path root,
           std::string studio_folder);

  // Reads what the studio holds now, after every change of its catalog.
  void refresh();
  // The files held now, each once (a file two entries list is served once).
  std::vector<ServedFile> served() const;

  // A file of the user's own in the download root: no job may change or remove it.
  void add_user_file(const std::string& relative, const std::string& content);

  DiskScan scan() const;

  // About to replace the file served at `path` while no client runs: copies
  // already on disk may stay as they are; every other entry of it must end
  // up with the new bytes.
  void before_replacing(const std::string& path, const DiskScan& now);
  // A fault replaces the file at `path` during a transfer: whichever whole
  // version a copy holds is right.
  void replaced_by_fault(const std::string& path);

  // Every whole, non-empty file that was on disk at `before` (but a ".part" one) still
  // is, with the same bytes, a later version of the same file, or moved
  // aside unchanged, itself or a folder on its way (".__moved", ".__moved-N").
  void expect_nothing_lost(const DiskScan& before, const DiskScan& after, const std::string& when);
  // One job downloads each entry once: no file got more new copies (part
  // files aside) since `start` than it has entries. Only for the first
  // catalog: after a change, items queued before it still finish under
  // their old names.
  void expect_each_entry_once(const DiskScan& start, const DiskScan& now, const std::string& when);
  // The end of the job: every file on disk is a whole version of a file the
  // service held, or the user's; every entry held now has its copy in its
  // folder, with the newest bytes unless a copy was already there when its
  // file changed.
  // The part files of items in the failed list may stay, for a retry to
  // resume. Items in the failed list are only of files the service no
  // longer holds, or stale ones of files backed up all the same.
  void expect_backup_complete(const DiskScan& now, const DownloadState& state);

  // The user cleared the state: the part files on disk now (of failed and
  // cancelled items), with their marks, belong to no item any more and stay
  // where they are, as a cleared state leaves every file.
  void state_cleared(const DiskScan& now);

  // Bytes of all files held now, each counted once per entry.
  std::uint64_t total_bytes() const;
  std::size_t entries() const { return held_.size(); }

 private:
  struct Source {
    std::string host;
    std::string path;
    std::uint64_t size = 0;
    std::vector<std::size_t> digests;  // by revision
    std::set<std::string> folders;     // every folder an entry of it was placed in
    std::set<std::string> folders_now;
    std::set<std::string> names_now;  // files mode: the catalog's names for it
    std::size_t entries_now = 0;
    bool by_posting = false;        // posting mode: placed by posting, not by catalog path
    std::size_t stale_allowed = 0;  // copies that may keep bytes of an earlier version
    bool fault_replaced = false;
  };
  struct Identity {
    const Source* source = nullptr;  // null: a user file
    std::uint64_t revision = 0;
  };

  void catch_up_revisions();
  void expect_failures_only_for_dropped(const DownloadState& state, const DiskScan& now) const;
  // Whether the path has a file or folder moved aside on it.
  bool moved_aside(const std::string& relative) const;
  bool user_file_kept(const DiskScan& now, const std::string& relative, std::size_t digest) const;
  std::optional<Identity> identify(const FileSeen& file) const;
  std::string describe_unknown(const std::string& relative, const FileSeen& file) const;
  // The folder of a copy as folder_of() gives it for an entry.
  std::optional<std::string> entry_folder(const Source& source, const std::string& relative) const;
  std::string folder_of(const standin::HeldFile& file) const;
  // Copies of each source in a folder one of its entries has now.
  std::map<std::string, std::size_t> copies(const DiskScan& scan, bool newest_only) const;

  const standin::Server& server_;
  std::uint64_t studio_;
  std::filesystem::path root_;
  std::string studio_folder_;
  std::vector<standin::HeldFile> held_;
  std::map<std::string, Source> sources_;  // by served path, every one ever held
  std::map<std::string, std::size_t> user_files_;
  std::set<std::string> orphan_parts_;  // part files and marks no item names
};

}  // namespace orv::test
