// What a studio holds, file by file, as a client that follows its catalog
// downloads it: the stand-in's own reading of its records, so a test can
// tell what a backup must contain without asking the client.
#pragma once

#include <vector>

#include "standin/standin.h"
#include "standin/world.h"

namespace orv::standin {

// Posting mode: every media entry with an id of every posting a playlist
// lists (and the "postings" map holds under its decimal id), and each such
// posting's artwork; files mode: every stored file with a usable path. In
// catalog order. Empty for the synthetic studios and verbatim catalogs.
std::vector<HeldFile> held_files(const World& world, const Studio& studio);

}  // namespace orv::standin
