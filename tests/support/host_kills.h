// Killing orvelle-core-host at random moments and starting it again the way
// the page does, for the crash soak and the whole-job checker.
#pragma once

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "support/host_session.h"

namespace orv::test {

// The state file of a studio under `home`, and its journal.
std::filesystem::path state_file_of(const std::filesystem::path& home, std::uint64_t studio);
std::filesystem::path journal_of(const std::filesystem::path& home, std::uint64_t studio);

// Size and time of the studio's state file and its journal: a change is a save.
std::string state_writes_seen(const std::filesystem::path& home, std::uint64_t studio);

nlohmann::json queue_status(HostSession& host);
// Nothing queued and nothing in transfer.
bool queue_idle(HostSession& host);

// Waits for a random kind of moment: a random delay, the next progress
// event (mid-body), the next completion (the rename is done, the state save
// and the next transfer's start follow at once), or the next state write
// seen on disk (the kill lands while the save finishes: the journal's flush,
// the old journal's removal after a snapshot). Gives up when the queue runs
// dry.
void wait_for_kill_moment(HostSession& host, const std::filesystem::path& home,
                          std::uint64_t studio, std::mt19937_64& random);

// What the page does at start: the saved session, the bandwidth field, the
// user's studio, and resume_all when its queue holds items. Fails the test
// (fatally) when a step does not answer as the page expects.
void resume_like_the_page(HostSession& host, std::uint64_t studio, std::uint64_t limit_mbps);

// What a state file reads as after a kill.
struct StateFileReading {
  bool journal = false;   // a journal follows it
  bool cut_line = false;  // whose last line was cut
};
// The studio's state file as the last save left it must read with the
// strict reader, and its journal, when one follows it, holds whole lines but
// for a cut last one. `when` names the moment in failures.
StateFileReading expect_state_file_reads(const std::filesystem::path& home, std::uint64_t studio,
                                         const std::string& when);

}  // namespace orv::test
