// Hostile modes: every endpoint answers with data meant to break the client
// (oversized heads, bodies that never end, deep nesting, wrong types, invalid
// text, redirects to other schemes and hosts). Tests install one mode at a
// time; the program takes one with --hostile NAME.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "standin/standin.h"

namespace orv::standin {

enum class Hostility {
  giant_header,        // one header line of 1 MiB
  many_headers,        // 8 MiB of 1 KiB header lines
  endless_body,        // 200, a text body that never ends
  endless_nesting,     // 200, "[[[[..." that never ends
  deep_arrays,         // 200, 10,000 nested arrays
  deep_objects,        // 200, 10,000 nested objects under the members clients read
  wrong_types,         // 200, every member a client reads has the wrong type
  invalid_utf8,        // 200, overlong and broken UTF-8 inside the strings
  not_json,            // 200, an HTML page
  empty_body,          // 200, nothing at all
  redirect_to_file,    // 302 to file:///etc/passwd
  redirect_elsewhere,  // 302 to another host under the public domain
  redirect_loop,       // 302 to a path that redirects again, forever
};

struct HostileMode {
  Hostility kind;
  std::string_view name;  // as given to --hostile
};

const std::vector<HostileMode>& hostile_modes();
std::optional<Hostility> hostility_named(std::string_view name);
std::string_view name_of(Hostility kind);

// The faults that put every path of every host into the mode, for every
// request until cleared.
std::vector<Fault> hostile_faults(Hostility kind, const Options& options);

// The host redirect_elsewhere sends clients to.
std::string elsewhere_host(const Options& options);

}  // namespace orv::standin
