// Studios drawn at random for the whole-job checker, and the changes a
// studio's holdings go through between two jobs. Drawn from pools of names
// that meet once made safe for the disk, so the client's naming is tried
// the way real catalogs try it: twin titles and qualities, a posting in two
// playlists, names that clash with ".part" files and with folders, long and
// non-Latin names, missing titles, sizes as texts or not given.
#pragma once

#include <cstdint>
#include <random>

#include "standin/model.h"

namespace orv::test {

enum class StudioMode { postings, files };

// A studio with the given id; its public host label is "checker-<id>".
standin::Studio random_studio(std::mt19937_64& random, StudioMode mode, std::uint64_t id);

// Two to four changes of what the studio holds: entries added (some whose
// names meet those of entries already held, some inside a folder named as a
// file already held), entries removed, postings retitled, stored files
// moved. The contents of files already held are changed by the caller
// (revisions are the server's).
void change_studio(standin::Studio& studio, std::mt19937_64& random);

}  // namespace orv::test
