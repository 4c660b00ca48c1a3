// What happens after a failed attempt: another attempt after a growing delay,
// or, after the last one, the failed list and "download-error". And the
// command that gives failed items a fresh set of attempts.
#pragma once

#include <cstdint>
#include <string>

#include "context/core_context.h"
#include "model/download_item.h"

namespace orv {

// Takes over a failed attempt's item. `generation` is the one the transfer
// started in: when the area has moved on, the item is dropped silently.
void handle_download_error(const CoreContext& ctx, DownloadItem item, const std::string& message,
                           std::uint64_t generation);

// Moves every failed item to the end of the queue for new attempts, clears
// `paused`, starts a processor and answers how many items were moved.
std::uint64_t retry_failed(const CoreContext& ctx);

}  // namespace orv
