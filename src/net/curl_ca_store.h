// The trusted certificates, loaded once per process. Debian's libcurl names a
// default CA folder, which turns off libcurl's own CA cache, so every new
// handle would parse the whole system bundle again (tens of ms of CPU per
// connection). Handles get this shared store instead.
#pragma once

#include <string>

#include <curl/curl.h>

namespace orv {

// Makes `handle` verify peers against the system's CAs plus `extra_ca_file`
// (PEM; empty: none). libcurl is told to load no CA file of its own.
CURLcode use_shared_ca_store(CURL* handle, const std::string& extra_ca_file);

}  // namespace orv
