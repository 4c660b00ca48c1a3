#include "download/service_wait.h"

#include <algorithm>
#include <array>
#include <utility>

#include "download/download_area.h"

namespace orv {
namespace {

using Clock = std::chrono::steady_clock;

// The transport's own words for a connection that never reached a server,
// or a server that never began to answer. They follow the prefixes of a
// request that got no answer head.
constexpr std::array<std::string_view, 9> kNoServer = {
    "Couldn't connect to server", "Could not connect to server",
    "Failed to connect to",       "Couldn't resolve host",
    "Could not resolve host",     "Resolving timed out",
    "Connection timed out",       "No route to host",
    "Network is unreachable",
};

constexpr std::array<std::string_view, 2> kNoAnswerPrefixes = {
    "Request failed: ", "URL fetch failed: URL request failed: "};

bool timed_out_before_any_byte(std::string_view text) {
  return text.find("timed out") != std::string_view::npos &&
         (text.find("with 0 bytes received") != std::string_view::npos ||
          text.find("with 0 out of") != std::string_view::npos);
}

}  // namespace

bool is_service_unreachable(std::string_view message) {
  for (std::string_view prefix : kNoAnswerPrefixes) {
    if (!message.starts_with(prefix)) continue;
    const std::string_view rest = message.substr(prefix.size());
    if (timed_out_before_any_byte(rest)) return true;
    return std::ranges::any_of(kNoServer, [&](std::string_view words) {
      return rest.find(words) != std::string_view::npos;
    });
  }
  return false;
}

std::chrono::milliseconds service_wait_delay(std::uint32_t misses, long first_ms, long max_ms) {
  const long cap = std::max(max_ms, first_ms);
  long delay = std::max(first_ms, 1L);
  for (std::uint32_t i = 1; i < misses && delay < cap; ++i) delay *= 2;
  return std::chrono::milliseconds(std::min(delay, cap));
}

NextStep wait_for_service(const CoreContext& ctx, DownloadItem item, const std::string& message,
                          std::uint64_t generation) {
  item.status = item_status::kRetrying;
  const auto now = Clock::now();
  std::chrono::milliseconds delay{0};
  bool kept = false;
  with_generation(*ctx.state, generation, [&](DownloadManagerState& area) {
    kept = leave_active(area, item) != 0;
    if (!kept) return;
    ServiceWait& wait = area.service_wait;
    // Transfers side by side that all missed wait once, not once each.
    if (wait.generation != area.generation || wait.until <= now) {
      wait.misses = wait.generation == area.generation ? wait.misses + 1 : 1;
      wait.generation = area.generation;
      wait.until = now + service_wait_delay(wait.misses, ctx.settings->service_wait_first_ms,
                                            ctx.settings->service_wait_max_ms);
    }
    wait.last_error = message;
    delay = std::chrono::duration_cast<std::chrono::milliseconds>(wait.until - now);
    // To the back: a host that alone cannot be reached does not keep the
    // files of the others waiting behind its own.
    area.queue.push_back(std::move(item));
  });
  if (!kept) return {};
  return NextStep{false, {delay}};
}

void service_answered(DownloadManagerState& area) {
  area.service_wait = ServiceWait{};
}

std::optional<std::uint64_t> service_wait_left_ms(const DownloadManagerState& area,
                                                  Clock::time_point now) {
  const ServiceWait& wait = area.service_wait;
  if (wait.misses == 0 || wait.generation != area.generation || wait.until <= now) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(wait.until - now).count());
}

}  // namespace orv
