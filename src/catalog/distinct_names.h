// Keeps the entries of one download list on files of their own. Pure: no
// input, output or locking.
#pragma once

#include <span>

#include "catalog/media_list.h"

namespace orv {

// What an entry that must be told apart is tagged with: the number of its
// catalog id ("video-71011" gives "71011"), or a hex digest of its id (a
// stored file's key, which may hold any characters).
enum class NameTag { catalog_number, id_digest };

// Renames entries (tagged_file_name) until no two with different ids share a
// final path (path + "/" + filename), no final path is another entry's
// partial file (its final path + ".part") or a folder that other entries
// need, no entry's partial file is such a folder, and none has the name of a
// file moved aside or of a part file's mark (is_moved_aside_name,
// is_part_mark_name). Names that need no change are kept.
// The result depends on the set of entries, not on their order. A name that
// two entries want goes to the one already tagged, or to neither, so an
// added entry does not take the file of an entry that had the name before
// (in posting mode never: tags hold "__", which plain names cannot; in files
// mode only if a stored file's own name holds another key's digest).
//
// Posting mode calls it once per posting's entries: entries of different
// postings live in different folders and cannot meet.
void make_names_distinct(std::span<MediaItem> items, NameTag tag);

}  // namespace orv
