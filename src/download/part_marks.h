// What the core knows of the ".part" files it started: a mark beside each, a
// small hidden file (no extended attributes needed, so every file system
// keeps it, and every home that shares the download folder reads it):
//
//   Studio/a.mp4.part             the part file
//   Studio/.a.mp4.resume.part     {"part":"a.mp4.part","device":2049,"inode":131,
//                                  "born_ns":1767225600123456789,"validator":"\"e1\""}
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

namespace orv {

struct PartMark {
  std::string part;  // the part file's name
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::optional<std::uint64_t> born_ns;
  std::optional<std::string> validator;  // of the answer that started the file

  FileIdentity file() const { return {device, inode, born_ns}; }
};

template <class R>
class JsonFields;
void describe_json(JsonFields<PartMark>& f);

// The mark's path for the part file at `part` (part_mark_name, beside it).
std::filesystem::path part_mark_path(const std::string& part);

// The mark of the part file at `part` that is the file `identity`, or nullopt
// when there is none, it cannot be read, or it names another file.
std::optional<PartMark> read_part_mark(const std::string& part, const FileIdentity& identity);

// Marks the part file while it is empty, before its first byte is written.
// Not flushed to the disk: a mark lost to a power cut makes the file a
// stranger, moved aside and fetched again, never continued wrongly. False
// when it could not be written.
bool write_part_mark(const std::string& part, const PartMark& mark);

// Forgets the part file at `part` that is the file `identity`: the mark goes
// only while it names that file. Once a finished file has its final name,
// another transfer may start a new part file at the same path and mark it;
// that mark stays. A missing mark is fine.
void remove_part_mark(const std::string& part, const FileIdentity& identity);

// Whether the file at `path` is a partial this core started (used before a
// file named like a part file is taken for a finished one).
bool is_marked_part(const std::string& path);

}  // namespace orv
