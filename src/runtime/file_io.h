// Whole-file reads and crash-safe whole-file writes for the small JSON files
// the core keeps (state files, the credential file).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orv {

// The file's whole content, or the reason it could not be read.
Result<std::string> read_whole_file(const std::filesystem::path& path);

// Replaces `path` with `content` so that a crash at any moment leaves either
// the old file or the new one, never a cut one: the text goes to a new
// temporary file beside it (created with `mode`, before any byte is written),
// is flushed to disk, and is renamed over `path`. The temporary file's name
// starts with "." and ends with ".tmp", so it never matches the real name.
// Temporaries of `path` left by writers that no longer run (killed before
// their rename) are removed first.
Status write_file_atomically(const std::filesystem::path& path, std::string_view content,
                             mode_t mode);

// The same crash-safe replacement written in pieces: the constructor creates
// the temporary, append fills it, commit flushes it and renames it over the
// path. A writer destroyed without a commit removes its temporary.
class AtomicFileWriter {
 public:
  AtomicFileWriter(const std::filesystem::path& path, mode_t mode);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Keeps the first failure; later pieces are dropped.
  void append(std::string_view piece);
  Status commit();

 private:
  void abandon();

  std::filesystem::path path_;
  std::filesystem::path temporary_;
  int fd_ = -1;
  Status status_;
};

// Flushes the folder's entries to the disk, so a rename into it survives a
// power cut. A failure only weakens durability and is ignored.
void sync_folder(const std::filesystem::path& folder);

// Adds `content` at the end of `path` and flushes it to disk before
// returning; `fresh` empties the file first (creating it with `mode`). A
// crash part-way leaves the file cut somewhere inside `content`.
Status append_to_file(const std::filesystem::path& path, std::string_view content, bool fresh,
                      mode_t mode);

}  // namespace orv
