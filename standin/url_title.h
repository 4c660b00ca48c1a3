// The title part of a media URL, derived here independently of the client.
#pragma once

#include <string>
#include <string_view>

namespace orv::standin {

// Keeps letters, digits, whitespace and "-"; joins the whitespace-separated
// words with "_"; keeps at most 100 bytes (cut at a character boundary).
std::string url_title_part(std::string_view title);

}  // namespace orv::standin
