/*
 * Sorts checked entries into counts and lists, and writes the result as a run of JSON fields.
 * VerifyReport::add uses the state's numeric value as index into both counts and lists; entries
 * without a state are kept apart in gone. append_report_fields then walks kStates, which fixes the
 * order of the output.
 */
#include "backup/verify_report.h"

#include <numeric>

#include "json/json_codec.h"

namespace orv {
namespace {

constexpr EntryState kStates[] = {EntryState::in_backup,      EntryState::missing,
                                  EntryState::different_size, EntryState::partial,
                                  EntryState::changed,        EntryState::not_checked};

void append_key(std::string& out, std::string_view key) {
  json_detail::append_string_text(out, key);
  out.push_back(':');
}

// Absent values are left out rather than written as null. Each optional field brings its own
// leading comma, since path comes first in every object.
void append_listed(std::string& out, const ListedFile& file, bool with_size) {
  out.push_back('{');
  append_key(out, "path");
  json_detail::append_string_text(out, file.path);
  if (with_size) {
    out.push_back(',');
    append_key(out, "size");
    out += std::to_string(file.size);
  }
  if (file.local_size) {
    out.push_back(',');
    append_key(out, "localSize");
    out += std::to_string(*file.local_size);
  }
  if (!file.reason.empty()) {
    out.push_back(',');
    append_key(out, "reason");
    json_detail::append_string_text(out, file.reason);
  }
  out.push_back('}');
}

void append_list(std::string& out, std::string_view key, const std::vector<ListedFile>& files,
                 bool with_size) {
  append_key(out, key);
  out.push_back('[');
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i != 0) out.push_back(',');
    append_listed(out, files[i], with_size);
  }
  out += "],";
}

}  // namespace

void VerifyReport::add(const CheckedEntry& entry) {
  if (!entry.state) {
    ++no_longer_on_service;
    // There is no catalog size here, hence the 0, and append_report_fields writes this list
    // without sizes.
    gone.push_back({entry.path, 0, entry.local_size, {}});
    return;
  }
  const auto at = static_cast<std::size_t>(*entry.state);
  ++counts[at];
  if (*entry.state == EntryState::in_backup) {
    // Adds the size on disk where known, else the catalog's; these files are counted but not
    // listed.
    bytes_in_backup += entry.local_size.value_or(entry.size);
    return;
  }
  lists[at].push_back({entry.path, entry.size,
                       *entry.state == EntryState::missing ? std::nullopt : entry.local_size,
                       entry.reason});
}

std::uint64_t VerifyReport::entries() const {
  // The 64-bit start value keeps the sum 64-bit. Files no longer on the service are left out: 3 in
  // the backup, 1 missing and 2 gone give 4.
  return std::accumulate(counts.begin(), counts.end(), std::uint64_t{0});
}

// The caller writes the outer braces and must deal with the trailing comma that the last list
// leaves.
void append_report_fields(std::string& out, const VerifyReport& report) {
  append_key(out, "counts");
  out.push_back('{');
  for (EntryState state : kStates) {
    append_key(out, state_name(state));
    out += std::to_string(report.count(state)) + ",";
  }
  append_key(out, "no_longer_on_service");
  out += std::to_string(report.no_longer_on_service) + "},";
  append_key(out, "bytesInBackup");
  out += std::to_string(report.bytes_in_backup) + ",";
  for (EntryState state : kStates) {
    if (state != EntryState::in_backup)
      append_list(out, state_name(state), report.list(state), true);
  }
  append_list(out, "no_longer_on_service", report.gone, false);
}

}  // namespace orv
