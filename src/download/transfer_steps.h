// The steps of one transfer, shared by the files that make them up (not for
// other modules: download_file in transfer.h is the way in):
//
//   transfer.cpp        the run from start to end, pause, cancel and failure
//   transfer_part.cpp   the part file: its folder, claim, adoption, final name
//   transfer_fetch.cpp  the request and the body streamed into the part file
//   transfer_confirm.cpp  whether a file already at the final path is the server's
#pragma once

#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "base/result.h"
#include "context/core_context.h"
#include "download/area_files.h"
#include "download/download_area.h"
#include "download/next_step.h"
#include "download/transfer_file.h"
#include "model/download_item.h"
#include "net/http_client.h"

namespace orv {

// Why a transfer stops without failing.
enum class Halt { none, moved_on, cancelled, paused };

inline Halt halt_of(const DownloadManagerState& area, std::uint64_t generation) {
  if (area.generation != generation) return Halt::moved_on;
  if (area.cancelled) return Halt::cancelled;
  if (area.paused) return Halt::paused;
  return Halt::none;
}

class Transfer {
 public:
  Transfer(const CoreContext& ctx, DownloadItem item, std::uint64_t generation)
      : ctx_(ctx),
        item_(std::move(item)),
        generation_(generation),
        final_path_(final_path_of(item_)),
        part_path_(final_path_ + ".part") {}

  NextStep run();

 private:
  Halt read_halt() const;
  template <class F>
  Status change_files(F&& change);
  Status prepare();
  Status claim_part();
  Result<bool> adopt_part();
  void tally_start();
  void keep_part_mark();
  void release_part();
  void discard_part();
  Result<std::string> resolve_url() const;
  bool confirm_what_stands(const std::string& url);
  StreamEnd get(const std::string& url);
  void trace_answer(const StreamEnd& end) const;
  Status fetch(const std::string& url);
  void start_over();
  bool on_head(const HttpResponse& head);
  bool accept_range(const HttpResponse& head);
  Status begin_writing();
  bool on_block(std::string_view block);
  void report_progress();
  bool throttle();
  Status finish();
  Status remove_abandoned_partial_at_final_path();
  void keep_what_stands_at_the_final_path();
  NextStep complete();
  void stop(Halt halt);
  // Hands a failed attempt to the retry rules.
  NextStep fail_attempt(const std::string& message);
  void trace(const std::string& what) const;  // a debug line about this transfer

  CoreContext ctx_;
  NextStep next_;  // what the attempt's steps ask of the queue so far
  DownloadItem item_;
  const std::uint64_t generation_;
  const std::string final_path_;
  const std::string part_path_;
  std::uint64_t offset_ = 0;
  std::optional<std::string> kept_validator_;   // of the answer that started the part file
  std::optional<std::string> fresh_validator_;  // of the answer being written
  bool range_mismatch_ = false;                 // the 206 does not continue the part file
  std::string range_error_;     // a 206 to a request from byte 0 that does not start there
  std::uint64_t pause_ms_ = 0;  // the bandwidth pause after the last block
  // Moments on the context's monotonic clock.
  std::uint64_t start_ms_ = 0;
  std::optional<std::uint64_t> last_emission_;
  std::uint64_t session_bytes_ = 0;
  std::optional<PartFile> file_;
  std::string open_error_;   // the part file could not be started for the answer
  std::string write_error_;  // a block could not be written
  Halt halt_ = Halt::none;
};

// Folder and file changes happen only while the area is current, and never
// while clear_files is deleting: a cleared area's transfer touches nothing.
template <class F>
Status Transfer::change_files(F&& change) {
  std::shared_lock hold(area_files_lock());
  if (read_halt() == Halt::moved_on) {
    halt_ = Halt::moved_on;
    return ok_status();
  }
  return change();
}

}  // namespace orv
