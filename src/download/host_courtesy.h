// What a busy server asked of the job: a host that answered 429 or 503 is
// not asked again before the moment its Retry-After named, and one that
// keeps answering so gets fewer transfers at once for the rest of the job.
// The queue processor starts no transfer that either forbids.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "model/app_state.h"
#include "model/download_item.h"

namespace orv {

// The host part of an http or https URL, lower-cased, without user or port;
// empty when the URL has none.
std::string url_host(std::string_view url);

// The host an item's file comes from, as far as the queue can tell before
// its transfer: its URL's host, or the storage host for a file fetched by
// storage key.
std::string item_host(const DownloadItem& item, std::string_view storage_host);

// Records that `host` refused a transfer of this job. With `not_before`
// (it said when to come back) nothing from it starts earlier. The second
// refusal and each one after it allow the host one transfer fewer than it had
// running, but always one. Returns the new number when this refusal was the
// first to lower it, so the user is told once.
std::optional<std::size_t> note_refusal(
    DownloadManagerState& area, const std::string& host, std::string_view storage_host,
    std::optional<std::chrono::steady_clock::time_point> not_before);

// Whether the next transfer from `host` may start at `now`.
bool host_admits(const DownloadManagerState& area, const std::string& host,
                 std::string_view storage_host, std::chrono::steady_clock::time_point now);

// Forgets what hosts asked once the job is over (nothing queued or in
// transfer) or the area has moved on, so the next job starts afresh.
void forget_courtesy_when_done(DownloadManagerState& area);

}  // namespace orv
