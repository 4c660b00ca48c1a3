// What the crash tests do to a running orvelle-core-host: wait for a random
// moment to kill it, and start it again the way the page starts, resuming
// only what the saved queue holds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "support/host_session.h"

namespace orv::testb {

using test::HostSession;

// The state file of `studio` under `home`, and its journal beside it.
std::filesystem::path state_file_of(const std::filesystem::path& home, std::uint64_t studio);
std::filesystem::path journal_file_of(const std::filesystem::path& home, std::uint64_t studio);

// Size and time of each file: a change is a save.
std::string writes_seen(const std::vector<std::filesystem::path>& files);

// The host's queue status (null when it does not answer).
nlohmann::json queue_status(HostSession& host);
// Nothing queued and nothing in transfer.
bool idle(HostSession& host);

// What the page does at start: the saved session, the user's studio, and
// resume_all when its queue holds items; the bandwidth field is sent too.
Status resume_like_the_page(HostSession& host, std::uint64_t studio, std::uint64_t limit_mbps);

enum class KillMoment {
  delay,        // a random time
  progress,     // the next progress event: mid-body
  completion,   // the next completion: the rename is done, the save follows
  state_write,  // the next save seen on disk: the journal's flush, a snapshot
};
KillMoment random_kill_moment(std::mt19937_64& random);
const char* name_of(KillMoment moment);

// Waits for `moment` (at most a minute, less when the host goes idle first).
// `saves` are the files whose change is a save.
void wait_for_kill_moment(HostSession& host, KillMoment moment, std::mt19937_64& random,
                          const std::vector<std::filesystem::path>& saves);

}  // namespace orv::testb
