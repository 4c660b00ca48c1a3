/*
 * Turns finished and failed downloads into one-line JSON records, and folds such records back into
 * an area loaded from a snapshot. Recording only appends text to the area's journal_pending; no
 * function here touches a file. Replay takes the whole journal as text, checks its first line
 * against the snapshot's timestamp, gathers the later lines into one Changes value and then
 * applies that to the area.
 */
#include "download/state_journal.h"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <utility>

#include "json/json_fields.h"
#include "json/json_reader.h"
#include "json/json_text.h"

namespace orv {
namespace {

// Every kind of line in one record: each line sets the keys of its kind.
struct JournalLine {
  std::optional<std::uint64_t> journal;
  std::optional<std::uint64_t> snapshot;
  std::optional<std::string> done;
  std::optional<std::string> path;
  std::optional<std::uint64_t> size;
  std::optional<DownloadItem> failed;
  std::optional<std::uint64_t> bytes_downloaded;
};

}  // namespace

// These names must match the literals the writers below put in their records, or replay would miss
// the values.
void describe_json(JsonFields<JournalLine>& f) {
  f.optional("journal", &JournalLine::journal);
  f.optional("snapshot", &JournalLine::snapshot);
  f.optional("done", &JournalLine::done);
  f.optional("path", &JournalLine::path);
  f.optional("size", &JournalLine::size);
  f.optional("failed", &JournalLine::failed);
  f.optional("bytes_downloaded", &JournalLine::bytes_downloaded);
}

namespace {

void append_line(std::string& out, const nlohmann::ordered_json& line) {
  out += JsonText::of(line).text;
  out.push_back('\n');
}

// The lines of `text`; the last one is cut when the text does not end in a
// line break.
std::vector<std::string_view> lines_of(std::string_view text) {
  // A final line break adds no empty line: "a\nb\n" and "a\nb" both give "a" and "b", so the
  // caller has to look at the text's end to tell them apart.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// An absent key compares unequal, so a first line lacking either one is refused.
bool follows(const JournalLine& header, std::uint64_t snapshot_timestamp) {
  return header.journal == 1u && header.snapshot == snapshot_timestamp;
}

// What the journal's records add up to, applied to the area in one pass.
struct Changes {
  std::unordered_set<std::string> leaving_queue;
  std::vector<DownloadItem> failed;
  std::vector<std::pair<std::string, std::uint64_t>> completed;
  std::uint64_t bytes_downloaded = 0;
};

void collect(JournalLine&& line, Changes& changes) {
  // Without a path the item still leaves the queue, but nothing is counted as completed.
  if (line.done) {
    changes.leaving_queue.insert(*line.done);
    if (line.path) changes.completed.emplace_back(std::move(*line.path), line.size.value_or(0));
  }
  if (line.failed) {
    // The id is copied before the item is moved from on the next line.
    changes.leaving_queue.insert(line.failed->id);
    changes.failed.push_back(std::move(*line.failed));
  }
  if (line.bytes_downloaded) {
    changes.bytes_downloaded = std::max(changes.bytes_downloaded, *line.bytes_downloaded);
  }
}

void apply(Changes&& changes, DownloadManagerState& area) {
  area.queue.erase_if(
      [&](const DownloadItem& item) { return changes.leaving_queue.contains(item.id); });
  for (auto& [path, size] : changes.completed) {
    // Bytes count only for a newly inserted path: a 100-byte file recorded twice adds 100, not
    // 200.
    if (area.completed_paths.insert(path)) area.completed_bytes += size;
  }
  std::unordered_set<std::string> failed_ids;
  // Seeded with the ids already listed, so a repeated failure is dropped whether it came from the
  // snapshot or an earlier record; the first one stays.
  for (const DownloadItem& item : area.failed) failed_ids.insert(item.id);
  for (DownloadItem& item : changes.failed) {
    if (failed_ids.insert(item.id).second) area.failed.push_back(std::move(item));
  }
  area.bytes_downloaded = std::max(area.bytes_downloaded, changes.bytes_downloaded);
}

}  // namespace

std::filesystem::path journal_path_for(const std::filesystem::path& state_path) {
  std::filesystem::path journal = state_path;
  journal.replace_extension(".journal");
  return journal;
}

void journal_completed(DownloadManagerState& area, const std::string& id,
                       const std::string& final_path, std::uint64_t size) {
  append_line(area.journal_pending, {{"done", id}, {"path", final_path}, {"size", size}});
}

void journal_failed(DownloadManagerState& area, const DownloadItem& item) {
  // The whole item is stored because replay builds the failed entry from the record alone.
  append_line(area.journal_pending, {{"failed", to_json(item)}});
}

std::string journal_header(std::uint64_t snapshot_timestamp) {
  std::string out;
  append_line(out, {{"journal", 1}, {"snapshot", snapshot_timestamp}});
  return out;
}

std::string journal_bytes_downloaded(std::uint64_t bytes) {
  std::string out;
  append_line(out, {{"bytes_downloaded", bytes}});
  return out;
}

ReplayOutcome replay_journal(std::string_view journal, std::uint64_t snapshot_timestamp,
                             DownloadManagerState& area) {
  ReplayOutcome outcome;
  std::vector<std::string_view> lines = lines_of(journal);
  if (lines.empty()) return outcome;
  Result<JournalLine> header = parse_json<JournalLine>(lines.front());
  if (!header || !follows(*header, snapshot_timestamp)) return outcome;
  outcome.applies = true;
  // Text added after an unended last line would fuse with it, so even a readable last line without
  // its line break makes the journal unclean.
  outcome.clean = journal.ends_with('\n');
  Changes changes;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    Result<JournalLine> line = parse_json<JournalLine>(lines[i]);
    if (!line) {
      outcome.clean = false;
      continue;
    }
    collect(std::move(*line), changes);
    // Counts lines read, including those whose change the area already holds.
    ++outcome.records;
  }
  apply(std::move(changes), area);
  return outcome;
}

}  // namespace orv
