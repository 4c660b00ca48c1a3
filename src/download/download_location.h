// Where downloads go: the user's folder text turned into a real path.
#pragma once

#include <string>

namespace orv {

// A leading "~/" becomes the home folder, joined by path rules ("~/" gives
// the home folder and "/", "~//data" gives "/data"). Anything else, a lone
// "~" included, and any text while the home folder is unknown, is returned
// unchanged.
std::string expand_tilde(const std::string& path);

}  // namespace orv
