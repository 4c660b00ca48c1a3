// Writing a studio's catalog in the service's JSON format.
#pragma once

#include <cstdint>
#include <string>

#include "standin/model.h"

namespace orv::standin {

// The catalog of a stored studio (not the synthetic one, nor a verbatim one).
// `domain` gives the public and storage hosts that sizes are derived from.
// Media sizes are multiplied by `media_scale` (Options::media_scale).
std::string catalog_text(const Studio& studio, const std::string& domain,
                         std::uint64_t media_scale = 1);

}  // namespace orv::standin
