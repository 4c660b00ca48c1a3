// What the core knows of the ".part" files it started: a mark for each, kept
// in the state folder (not beside the file: it needs no extended attributes
// and takes no name in the download folder).
//
//   <state folder>/parts/<SHA-256 of the part file's path>.json
//   {"part":"/home/u/dl/Studio/a.mp4.part","device":2049,"inode":131,
//    "born_ns":1767225600123456789,"validator":"\"e1\""}
//
// A file at a part file's path is this core's partial only while a mark names
// it (its device, inode and, where the file system keeps it, its creation
// time: inode numbers are soon reused, so a file put there by anyone else is
// never taken for it); only then may it be continued, and only with the validator of the
// answer that started it, so it is continued only from the same server file.
// A file without a mark may be a finished file that happens to end in ".part"
// or another program's, and is never written to.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "download/transfer_file.h"
#include "runtime/core_paths.h"

namespace orv {

struct PartMark {
  std::string part;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::optional<std::uint64_t> born_ns;
  std::optional<std::string> validator;  // of the answer that started the file

  FileIdentity file() const { return {device, inode, born_ns}; }
};

template <class R>
class JsonFields;
void describe_json(JsonFields<PartMark>& f);

// "<state folder>/parts/<digest>.json" for the part file at `part`.
std::filesystem::path part_mark_path(const CorePaths& paths, const std::string& part);

// The mark of the part file at `part` that is the file `identity`, or nullopt
// when there is none, it cannot be read, or it names another file.
std::optional<PartMark> read_part_mark(const CorePaths& paths, const std::string& part,
                                       const FileIdentity& identity);

// Marks the part file before its first byte is written. Crash-safe (the old
// mark or the new one, never a cut one), but not flushed to the disk: a mark
// lost to a power cut makes the file a stranger, moved aside and fetched
// again, never continued wrongly. False when it could not be written.
bool write_part_mark(const CorePaths& paths, const PartMark& mark);

// Forgets the part file at `part`; a missing mark is fine.
void remove_part_mark(const CorePaths& paths, const std::string& part);

// Whether the file at `path` is a partial this core started (used before a
// file named like a part file is taken for a finished one).
bool is_marked_part(const CorePaths& paths, const std::string& path);

}  // namespace orv
