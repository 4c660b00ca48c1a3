// The ".part" file of one transfer, owned while it is open: an exclusive lock
// on it keeps every other transfer, of this process or of another one sharing
// the download folder, from writing it, emptying it or taking it over, and
// the lock is held until the finished file has its final name.
//
//   Result<std::optional<PartFile>> part = PartFile::try_claim(path);  // nullopt: busy
//   ... part->write_all(block) ...
//   part->sync(); part->rename_to(final_path);
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orv {

// The size of the file at `path` (following links), or nullopt.
std::optional<std::uint64_t> file_size(const std::string& path);

// Removes `path`, ignoring failures.
void remove_quietly(const std::string& path);

// Which file a path names: its device and inode and, where the file system
// keeps it, its creation time (an inode number is soon given to the next new
// file, so the number alone does not tell a file from its successor).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::optional<std::uint64_t> born_ns;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at `path` (following links), or nullopt.
std::optional<FileIdentity> identity_of(const std::string& path);

class PartFile {
 public:
  // Opens the part file at `path`, creating it when there is none, and locks
  // it; nullopt while another holder has it locked. On a file system without
  // locks the file is used unlocked.
  static Result<std::optional<PartFile>> try_claim(const std::string& path);

  PartFile(PartFile&& other) noexcept;
  PartFile& operator=(PartFile&& other) noexcept;
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  ~PartFile();  // closes, and so lets go of the file

  const std::string& path() const { return path_; }
  const FileIdentity& identity() const { return identity_; }
  // Whether this claim created the file (it was not there before).
  bool created() const { return created_; }
  std::uint64_t size() const;

  // The validator an earlier version kept in an extended attribute of the
  // file, for part files it started; nullopt when there is none.
  std::optional<std::string> legacy_validator() const;

  // Empties the file, for writing it from its first byte.
  Status start_over();
  // Writes all of `bytes` at the end, continuing after partial writes. Every
  // few tens of MB the disk is asked to start writing what the file holds.
  Status write_all(std::string_view bytes);
  // Flushes the file to the disk: after a power cut the final name never
  // holds a file shorter than what was checked.
  Status sync();
  // Gives the file its final name, replacing what is there, while still
  // holding it, and flushes the folder so the rename survives a power cut.
  Status rename_to(const std::string& final_path);
  // Whether the regular file at `path` holds exactly the part file's bytes.
  bool same_bytes_as(const std::string& path) const;
  // Moves a file that is not this core's partial aside (see move_aside) and
  // returns where it went; the part file's path is free again.
  Result<std::string> move_aside_file();
  // Removes the file (an empty one left by an attempt that wrote nothing).
  void remove();

 private:
  static constexpr std::uint64_t kWritebackBytes = 32ull << 20;

  PartFile(std::string path, int fd, FileIdentity identity, bool created)
      : path_(std::move(path)), fd_(fd), identity_(identity), created_(created) {}
  void close();
  void start_writeback();

  std::string path_;
  int fd_ = -1;
  FileIdentity identity_;
  bool created_ = false;
  std::uint64_t unsynced_ = 0;  // bytes written since writeback last started
};

}  // namespace orv
