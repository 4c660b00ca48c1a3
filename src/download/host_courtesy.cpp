/*
 * Slows down towards a host that refuses transfers. note_refusal records each refusal under its
 * host and from the second on limits how many transfers may run there; host_admits tests a new
 * transfer against that wait and limit. Entries count only in the generation that made them, and
 * forget_courtesy_when_done drops them once nothing is queued or in transfer. The functions work
 * on the area itself and take no lock, so the caller must hold it.
 */
#include "download/host_courtesy.h"

#include <algorithm>

namespace orv {
namespace {

using Clock = std::chrono::steady_clock;

HostCourtesy* courtesy_of(DownloadManagerState& area, const std::string& host) {
  auto found = std::ranges::find_if(area.host_courtesy, [&](const HostCourtesy& c) {
    return c.host == host && c.generation == area.generation;
  });
  return found == area.host_courtesy.end() ? nullptr : &*found;
}

std::size_t running_from(const DownloadManagerState& area, const std::string& host,
                         std::string_view storage_host) {
  return static_cast<std::size_t>(std::ranges::count_if(
      area.in_transfer,
      [&](const DownloadItem& item) { return item_host(item, storage_host) == host; }));
}

}  // namespace

std::string url_host(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme_end + 3);
  // The authority is cut off first, so an "@" in the path or query is not mistaken for the end of
  // user information.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
    rest.remove_prefix(at + 1);
  }
  if (rest.starts_with('[')) {
    rest = rest.substr(0, rest.find(']') + 1);  // an IPv6 literal keeps its colons
  } else {
    rest = rest.substr(0, rest.find(':'));
  }
  std::string host(rest);
  std::ranges::transform(host, host.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return host;
}

std::string item_host(const DownloadItem& item, std::string_view storage_host) {
  if (item.key || !item.url) return std::string(storage_host);
  return url_host(*item.url);
}

std::optional<std::size_t> note_refusal(DownloadManagerState& area, const std::string& host,
                                        std::string_view storage_host,
                                        std::optional<Clock::time_point> not_before) {
  HostCourtesy* courtesy = courtesy_of(area, host);
  if (courtesy == nullptr) {
    area.host_courtesy.push_back(HostCourtesy{host, area.generation});
    courtesy = &area.host_courtesy.back();
  }
  // A later refusal can lengthen the wait but not shorten it.
  if (not_before) courtesy->not_before = std::max(courtesy->not_before, *not_before);
  courtesy->refusals += 1;
  if (courtesy->refusals < 2) return std::nullopt;
  // The refused transfer is still among the running ones here.
  const std::size_t had =
      courtesy->lanes != 0 ? courtesy->lanes
                           : std::min(area.max_concurrent, running_from(area, host, storage_host));
  const bool first = courtesy->lanes == 0;
  // One lane fewer than before, and at least one: with max_concurrent 6 and 4 running, the second
  // refusal gives 3, the next ones 2, then 1, where max(1, 2) - 1 keeps it.
  courtesy->lanes = std::max<std::size_t>(had, 2) - 1;
  // The limit is returned just once, when it is first set; later cuts return nothing.
  if (!first) return std::nullopt;
  return courtesy->lanes;
}

bool host_admits(const DownloadManagerState& area, const std::string& host,
                 std::string_view storage_host, Clock::time_point now) {
  auto found = std::ranges::find_if(area.host_courtesy, [&](const HostCourtesy& c) {
    return c.host == host && c.generation == area.generation;
  });
  if (found == area.host_courtesy.end()) return true;
  if (now < found->not_before) return false;
  // Lanes of 0 mean no limit yet, as after a single refusal.
  return found->lanes == 0 || running_from(area, host, storage_host) < found->lanes;
}

void forget_courtesy_when_done(DownloadManagerState& area) {
  if (area.host_courtesy.empty()) return;
  if (area.queue.empty() && area.in_transfer.empty()) {
    area.host_courtesy.clear();
    return;
  }
  std::erase_if(area.host_courtesy,
                [&](const HostCourtesy& c) { return c.generation != area.generation; });
}

}  // namespace orv
