// The file-system side of a transfer: the ".part" file and its validator.
#pragma once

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

// The validator kept with the part file at `path` (an extended attribute, so
// the download folder holds no file of its own for it), or nullopt when there
// is none or the file system keeps no such attributes.
std::optional<std::string> read_validator(const std::string& path);
// Takes the validator off the file at `path`, ignoring failures, so that a
// finished file carries nothing of the transfer.
void remove_validator(const std::string& path);

// The part file of one attempt. Closed when dropped.
class PartFile {
 public:
  // Opens an existing file for appending; never creates one.
  static Result<PartFile> open_for_append(const std::string& path);
  // Creates the file, or empties it when it exists.
  static Result<PartFile> create_truncated(const std::string& path);

  PartFile(PartFile&& other) noexcept;
  PartFile& operator=(PartFile&& other) noexcept;
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  ~PartFile();

  // Keeps `validator` with the file, or removes the one kept (an emptied
  // file keeps its attributes). Best effort: a file system without extended
  // attributes just keeps none.
  void keep_validator(const std::optional<std::string>& validator);
  // Writes all of `bytes`, continuing after partial writes. Every few tens
  // of MB the disk is asked to start writing what the file holds so far.
  Status write_all(std::string_view bytes);
  // Flushes the file to the disk and closes it: after a power cut the final
  // name never holds a file shorter than what was checked.
  Status sync_and_close();
  // Closes without flushing to the disk; errors are ignored.
  void close();

 private:
  static constexpr std::uint64_t kWritebackBytes = 32ull << 20;

  explicit PartFile(int fd) : fd_(fd) {}
  void start_writeback();

  int fd_ = -1;
  std::uint64_t unsynced_ = 0;  // bytes written since writeback last started
};

}  // namespace orv
