/*
 * Picks a random moment to kill a host, waits until it comes, and brings a restarted host back to
 * its saved queue. Moments are seen from two sides: events the host session has collected, and the
 * size and time of the state files on disk. Both waits take a baseline first and poll for a
 * difference, asking the host now and then whether it has gone idle. The killing itself is left to
 * the caller.
 */
#include "checker_b/b_kills.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "support/sandbox.h"

namespace orv::testb {

using test::wait_for;

using nlohmann::json;
namespace fs = std::filesystem;

fs::path state_file_of(const fs::path& home, std::uint64_t studio) {
  return home / ".orvelle-downloader" / ("state-" + std::to_string(studio) + ".json");
}

fs::path journal_file_of(const fs::path& home, std::uint64_t studio) {
  return home / ".orvelle-downloader" / ("state-" + std::to_string(studio) + ".journal");
}

std::string writes_seen(const std::vector<fs::path>& files) {
  std::string seen;
  for (const fs::path& path : files) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    // A file that does not exist yet gives size 0 and the fixed time a failed call returns, so its
    // creation changes the text too.
    const auto time = fs::last_write_time(path, error);
    seen += std::to_string(error ? 0 : size) + "/" +
            std::to_string(time.time_since_epoch().count()) + ";";
  }
  return seen;
}

json queue_status(HostSession& host) {
  return host.call("get_queue_status")["ok"];
}

bool idle(HostSession& host) {
  json now = queue_status(host);
  // A null status is no object, so a host that does not answer counts as busy, not idle.
  return now.is_object() && now["queued"] == 0 && now["active"] == 0;
}

Status resume_like_the_page(HostSession& host, std::uint64_t studio, std::uint64_t limit_mbps) {
  json state = host.call("auth_get_state");
  if (state["ok"]["authenticated"] != true) return fail("not signed in at start: " + state.dump());
  if (host.call("set_bandwidth_limit", {{"limitMbps", limit_mbps}})["ok"] != true) {
    return fail("set_bandwidth_limit was not answered");
  }
  json switched = host.call("switch_studio", {{"studioId", studio}})["ok"];
  if (!switched.is_object()) return fail("switch_studio answered " + switched.dump());
  if (switched["queued"].get<std::uint64_t>() > 0 && host.call("resume_all")["ok"] != true) {
    return fail("resume_all was not answered");
  }
  return ok_status();
}

KillMoment random_kill_moment(std::mt19937_64& random) {
  // Draws 0-2 give a delay, 3-5 progress, 6-7 a completion and 8-9 a save: 30, 30, 20 and 20
  // percent.
  const int kind = static_cast<int>(random() % 10);
  if (kind < 3) return KillMoment::delay;
  if (kind < 6) return KillMoment::progress;
  if (kind < 8) return KillMoment::completion;
  return KillMoment::state_write;
}

const char* name_of(KillMoment moment) {
  switch (moment) {
    case KillMoment::delay:
      return "after a random delay";
    case KillMoment::progress:
      return "at a progress event";
    case KillMoment::completion:
      return "at a completion";
    case KillMoment::state_write:
      return "at a save";
  }
  return "";
}

void wait_for_kill_moment(HostSession& host, KillMoment moment, std::mt19937_64& random,
                          const std::vector<fs::path>& saves) {
  if (moment == KillMoment::delay) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 800));
    return;
  }
  int polls = 0;
  // Asking for the status now and then ends the wait once nothing is left.
  auto idle_now = [&] { return ++polls % 40 == 0 && idle(host); };
  if (moment == KillMoment::state_write) {
    const std::string before = writes_seen(saves);
    wait_for([&] { return writes_seen(saves) != before || idle_now(); }, std::chrono::minutes(1));
    return;
  }
  const char* event = moment == KillMoment::progress ? "download-progress" : "download-complete";
  // Events collected earlier must not end the wait: with 5 already there, it takes a sixth.
  const std::size_t seen = host.events(event).size();
  wait_for([&] { return host.events(event).size() > seen || idle_now(); }, std::chrono::minutes(1));
}

}  // namespace orv::testb
