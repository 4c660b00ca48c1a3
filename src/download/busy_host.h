// What a transfer does when the server answers 429 or 503: the host's
// Retry-After holds back every transfer from it, repeated refusals leave it
// fewer at once, and the page hears of that once.
#pragma once

#include <cstdint>

#include "context/core_context.h"
#include "download/next_step.h"
#include "model/download_item.h"
#include "net/http_client.h"

namespace orv {

// Called with the head of a refused answer to a transfer of `item` that
// started in `generation`; any other answer is ignored. The queue wakes once
// the host's wait has passed.
NextStep heed_refusal(const CoreContext& ctx, const DownloadItem& item, const HttpResponse& head,
                      std::uint64_t generation);

}  // namespace orv
