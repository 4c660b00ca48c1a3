// Every version of every file the stand-in served in a seed's run, so any
// file found on disk can be told: a whole version (of which entry), the
// start of one (a partial download), or bytes spliced from several.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "checker_b/studio_model.h"
#include "standin/standin.h"

namespace orv::check {

struct Version {
  std::string label;  // the entry's, with the revision
  std::uint64_t seed = 0;
  std::string bytes;
};

class VersionBook {
 public:
  // Notes the versions `entry` may have been served in: its definition's
  // revision and each one revise faults added since.
  void note(const Entry& entry, const standin::Server& server);

  // The versions `content` is, whole (empty when it is none).
  std::vector<const Version*> whole(std::string_view content) const;
  bool is_version_of(std::uint64_t seed, std::string_view content) const;
  // Whether `content` is the start of some version (or all of it).
  bool starts_a_version(std::string_view content) const;
  // What `content` is made of, for a finding: "bytes 0-2999 of <label>,
  // then bytes 3000-8999 of <label>", or "... then 100 bytes of nothing served".
  std::string describe(std::string_view content) const;

 private:
  using Key = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>;  // seed, revision, size
  std::map<Key, Version> versions_;
  std::multimap<std::uint64_t, const Version*> by_size_;
};

}  // namespace orv::check
