// Telling "the service cannot be reached" from "this file fails". An attempt
// that reached no server at all (refused, unresolved, unrouted, or timed out
// before any answer) says nothing about its file: it costs the item no
// attempt, and the whole queue waits, each time a little longer, until a
// server answers again. Any answer ends the wait.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "context/core_context.h"
#include "download/next_step.h"
#include "model/app_state.h"
#include "model/download_item.h"

namespace orv {

// Pure: whether a transfer's failure text says no server was reached.
bool is_service_unreachable(std::string_view message);

// Pure: the wait after `misses` attempts in a row reached nothing: `first_ms`
// doubled with every further miss, at most `max_ms`.
std::chrono::milliseconds service_wait_delay(std::uint32_t misses, long first_ms, long max_ms);

// Puts the item back at the end of the queue, untried, and holds the queue
// for the next wait. `generation` is the one the transfer started in.
NextStep wait_for_service(const CoreContext& ctx, DownloadItem item, const std::string& message,
                          std::uint64_t generation);

// A server answered: the next miss starts the waits from the first again.
void service_answered(DownloadManagerState& area);

// Milliseconds until the queue tries the service again; nothing when it is
// not waiting.
std::optional<std::uint64_t> service_wait_left_ms(const DownloadManagerState& area,
                                                  std::chrono::steady_clock::time_point now);

}  // namespace orv
