// A URL as a debug line may show it: the host and the file's name, never the
// query or the rest of the path, which can carry a signature or a token.
//
//   url_for_log("https://storage.example/9f1c.../content/cover.jpg?sig=ab")
//     == "storage.example/…/cover.jpg"
#pragma once

#include <string>
#include <string_view>

namespace orv {

std::string url_for_log(std::string_view url);

}  // namespace orv
