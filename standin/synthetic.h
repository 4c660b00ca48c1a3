// The synthetic studio: any number of uniform postings, generated on demand
// so a benchmark can ask for a catalog of 100,000 postings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "standin/model.h"

namespace orv::standin {

inline constexpr std::uint64_t kSyntheticPostingBase = 1'000'000;  // posting i has id base + i
inline constexpr std::uint64_t kSyntheticPlaylistSize = 1000;

Studio synthetic_studio();

// Posting `posting_id` of a synthetic studio with `postings` postings.
std::optional<Posting> synthetic_posting(std::uint64_t posting_id, std::uint64_t postings);

// The catalog text, written without building a JSON tree (all values ASCII).
std::string synthetic_catalog_text(std::uint64_t postings, std::uint64_t media_bytes,
                                   const std::string& domain, std::uint64_t max_bytes = 0);

// The synthetic files studio: `files` stored files in five folders.
Studio synthetic_files_studio(std::uint64_t files);

}  // namespace orv::standin
