#include "backup/verify_report.h"

#include <numeric>

namespace orv {
namespace {

constexpr EntryState kStates[] = {EntryState::in_backup,      EntryState::missing,
                                  EntryState::different_size, EntryState::partial,
                                  EntryState::changed,        EntryState::not_checked};

nlohmann::ordered_json listed_json(const ListedFile& file, bool with_size) {
  nlohmann::ordered_json out;
  out["path"] = file.path;
  if (with_size) out["size"] = file.size;
  if (file.local_size) out["local_size"] = *file.local_size;
  if (!file.reason.empty()) out["reason"] = file.reason;
  return out;
}

nlohmann::ordered_json list_json(const std::vector<ListedFile>& files, bool with_size) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const ListedFile& file : files) out.push_back(listed_json(file, with_size));
  return out;
}

}  // namespace

void VerifyReport::add(const CheckedEntry& entry) {
  if (!entry.state) {
    ++no_longer_on_service;
    gone.push_back({entry.path, 0, entry.local_size, {}});
    return;
  }
  const auto at = static_cast<std::size_t>(*entry.state);
  ++counts[at];
  if (*entry.state == EntryState::in_backup) {
    bytes_in_backup += entry.local_size.value_or(entry.size);
    return;
  }
  lists[at].push_back({entry.path, entry.size,
                       *entry.state == EntryState::missing ? std::nullopt : entry.local_size,
                       entry.reason});
}

std::uint64_t VerifyReport::entries() const {
  return std::accumulate(counts.begin(), counts.end(), std::uint64_t{0});
}

nlohmann::ordered_json to_json(const VerifyReport& report) {
  nlohmann::ordered_json out;
  nlohmann::ordered_json& counts = out["counts"];
  for (EntryState state : kStates) counts[std::string(state_name(state))] = report.count(state);
  counts["no_longer_on_service"] = report.no_longer_on_service;
  out["bytes_in_backup"] = report.bytes_in_backup;
  for (EntryState state : kStates) {
    if (state == EntryState::in_backup) continue;
    out[std::string(state_name(state))] = list_json(report.list(state), true);
  }
  out["no_longer_on_service"] = list_json(report.gone, false);
  return out;
}

}  // namespace orv
