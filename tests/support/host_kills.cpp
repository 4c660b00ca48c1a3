/*
 * Picks moments for killing a running host and checks what a kill left on disk.
 * wait_for_kill_moment watches the host's events or its state files and then returns; the kill
 * itself is up to the caller. After a restart on the same home, resume_like_the_page sends the
 * start-up commands in order, and expect_state_file_reads parses the state file and its journal.
 */
#include "support/host_kills.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "json/json_reader.h"
#include "model/download_state.h"
#include "support/sandbox.h"

namespace orv::test {

using nlohmann::json;
namespace fs = std::filesystem;

fs::path state_file_of(const fs::path& home, std::uint64_t studio) {
  return home / ".orvelle-downloader" / ("state-" + std::to_string(studio) + ".json");
}

fs::path journal_of(const fs::path& home, std::uint64_t studio) {
  // Only the last suffix is swapped: state-7.json gives state-7.journal in the same folder.
  return state_file_of(home, studio).replace_extension(".journal");
}

std::string state_writes_seen(const fs::path& home, std::uint64_t studio) {
  std::string seen;
  for (const fs::path& path : {state_file_of(home, studio), journal_of(home, studio)}) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    const auto time = fs::last_write_time(path, error);
    // A missing file counts as size 0 with the fixed time that last_write_time returns on failure,
    // so its absence compares equal from poll to poll and its appearance is a change.
    seen += std::to_string(error ? 0 : size) + "/" +
            std::to_string(time.time_since_epoch().count()) + ";";
  }
  return seen;
}

json queue_status(HostSession& host) {
  return host.call("get_queue_status")["ok"];
}

bool queue_idle(HostSession& host) {
  json now = queue_status(host);
  // A call without an answer gives null here, which is no object, so a dead host does not pass for
  // an idle one.
  return now.is_object() && now["queued"] == 0 && now["active"] == 0;
}

void wait_for_kill_moment(HostSession& host, const fs::path& home, std::uint64_t studio,
                          std::mt19937_64& random) {
  // Of ten values, 0 to 2 pick a delay of 20 to 819 ms, 3 to 5 a progress event, 6 and 7 a
  // completion, 8 and 9 a state write.
  const int kind = static_cast<int>(random() % 10);
  if (kind < 3) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 800));
    return;
  }
  if (kind >= 8) {
    const std::string before = state_writes_seen(home, studio);
    int polls = 0;
    wait_for(
        [&] {
          if (state_writes_seen(home, studio) != before) return true;
          // Asking the host is a round trip, so it happens only on every 400th poll.
          return ++polls % 400 == 0 && queue_idle(host);
        },
        std::chrono::seconds(60));
    return;
  }
  const char* event = kind < 6 ? "download-progress" : "download-complete";
  // Counted before the wait, so that older events do not end it: with 5 received, the sixth does.
  const std::size_t seen = host.events(event).size();
  int polls = 0;
  wait_for(
      [&] {
        if (host.events(event).size() > seen) return true;
        return ++polls % 40 == 0 && queue_idle(host);
      },
      std::chrono::seconds(60));
}

// A failed ASSERT returns from this function only; the caller has to check for a fatal failure
// before it goes on.
void resume_like_the_page(HostSession& host, std::uint64_t studio, std::uint64_t limit_mbps) {
  ASSERT_EQ(host.call("auth_get_state")["ok"]["authenticated"], true);
  ASSERT_EQ(host.call("set_bandwidth_limit", {{"limitMbps", limit_mbps}})["ok"], true);
  json switched = host.call("switch_studio", {{"studioId", studio}})["ok"];
  ASSERT_TRUE(switched.is_object());
  if (switched["queued"].get<std::uint64_t>() > 0) {
    ASSERT_EQ(host.call("resume_all")["ok"], true);
  }
}

StateFileReading expect_state_file_reads(const fs::path& home, std::uint64_t studio,
                                         const std::string& when) {
  StateFileReading reading;
  const fs::path state = state_file_of(home, studio);
  EXPECT_TRUE(fs::exists(state)) << when;
  if (!fs::exists(state)) return reading;
  Result<DownloadState> saved = parse_json<DownloadState>(read_text(state));
  EXPECT_TRUE(saved.ok()) << when << ": " << saved.error();
  if (saved.ok()) EXPECT_EQ(saved->studio_id, studio) << when;
  const std::string journal = read_text(journal_of(home, studio));
  std::size_t start = 0;
  // Each pass checks one line that ends in a newline. For a journal of {} and a newline followed
  // by three more characters, start ends at 3 of 6, so cut_line is set; a journal that ends in a
  // newline leaves start equal to its size.
  for (std::size_t end = journal.find('\n'); end != std::string::npos;
       start = end + 1, end = journal.find('\n', start)) {
    EXPECT_TRUE(json::accept(journal.substr(start, end - start)))
        << when << ": a whole journal line does not read";
  }
  reading.journal = !journal.empty();
  reading.cut_line = start < journal.size();
  return reading;
}

}  // namespace orv::test
