#include "download/state_journal.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/utf8.h"
#include "download/download_area.h"
#include "download/job_tally.h"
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
  std::optional<std::string> entry;
  std::optional<std::string> validator;
  std::optional<DownloadItem> failed;
  std::optional<std::uint64_t> bytes_downloaded;
};

}  // namespace

void describe_json(JsonFields<JournalLine>& f) {
  f.optional("journal", &JournalLine::journal);
  f.optional("snapshot", &JournalLine::snapshot);
  f.optional("done", &JournalLine::done);
  f.optional("path", &JournalLine::path);
  f.optional("size", &JournalLine::size);
  f.optional("entry", &JournalLine::entry);
  f.optional("validator", &JournalLine::validator);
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

// A queue item as a record names it: its id at its final path. Two copies
// of a media listed in two playlists share the id, never the path.
using ItemKey = std::pair<std::string, std::string>;

struct ItemKeyHash {
  std::size_t operator()(const ItemKey& key) const {
    const std::size_t id = std::hash<std::string>()(key.first);
    return id ^ (std::hash<std::string>()(key.second) + 0x9e3779b97f4a7c15ull + (id << 6));
  }
};

using ItemKeys = std::unordered_set<ItemKey, ItemKeyHash>;

// A text as a record holds it: the JSON writer replaces bytes that are not
// UTF-8, so an item is matched by the form its record was written with.
std::string as_recorded(std::string text) {
  if (is_valid_utf8(text)) return text;
  const nlohmann::json read =
      nlohmann::json::parse(JsonText::of(nlohmann::json(text)).text, nullptr, false);
  return read.is_string() ? read.get<std::string>() : text;
}

ItemKey key_of(const DownloadItem& item) {
  return {as_recorded(item.id), as_recorded(final_path_of(item))};
}

// What the journal's records add up to, applied to the area in one pass.
struct Changes {
  ItemKeys leaving_queue;
  // "done" records without a path (none is written so): by id alone, safe
  // only when one queued item has that id.
  std::unordered_set<std::string> done_ids;
  std::vector<DownloadItem> failed;
  struct Completed {
    std::string path;
    std::uint64_t size = 0;
    std::string entry;      // "" in records of an earlier version
    std::string validator;  // "" when none was sent, or in records of an earlier version
  };
  std::vector<Completed> completed;
  std::uint64_t bytes_downloaded = 0;
};

void collect(JournalLine&& line, Changes& changes) {
  if (line.done) {
    if (line.path) {
      changes.leaving_queue.emplace(*line.done, *line.path);
      changes.completed.push_back({std::move(*line.path), line.size.value_or(0),
                                   std::move(line.entry).value_or(std::string()),
                                   std::move(line.validator).value_or(std::string())});
    } else {
      changes.done_ids.insert(std::move(*line.done));
    }
  }
  if (line.failed) {
    changes.leaving_queue.insert(key_of(*line.failed));
    changes.failed.push_back(std::move(*line.failed));
  }
  if (line.bytes_downloaded) {
    changes.bytes_downloaded = std::max(changes.bytes_downloaded, *line.bytes_downloaded);
  }
}

// The ids of `done_ids` that name exactly one queued item. Where copies of a
// media share the id, leaving both queued costs a second fetch of one file;
// dropping the wrong one would lose the other.
std::unordered_set<std::string> unambiguous(const std::unordered_set<std::string>& done_ids,
                                            const ItemQueue& queue) {
  std::unordered_map<std::string, std::size_t> seen;
  for (const DownloadItem& item : queue) {
    if (done_ids.contains(item.id)) ++seen[item.id];
  }
  std::unordered_set<std::string> out;
  for (const auto& [id, count] : seen) {
    if (count == 1) out.insert(id);
  }
  return out;
}

void apply(Changes&& changes, DownloadManagerState& area) {
  const std::unordered_set<std::string> done_ids = changes.done_ids.empty()
                                                       ? std::unordered_set<std::string>()
                                                       : unambiguous(changes.done_ids, area.queue);
  if (!done_ids.empty() || !changes.leaving_queue.empty()) {
    area.queue.erase_if([&](const DownloadItem& item) {
      return done_ids.contains(item.id) || changes.leaving_queue.contains(key_of(item));
    });
  }
  for (const Changes::Completed& done : changes.completed) {
    if (area.completed_paths.insert(done.path, done.entry, done.validator)) {
      area.completed_bytes += done.size;
    }
    tally_completed(area, done.path, done.size, true);
  }
  ItemKeys failed_items;
  for (const DownloadItem& item : area.failed) failed_items.insert(key_of(item));
  for (DownloadItem& item : changes.failed) {
    if (failed_items.insert(key_of(item)).second) area.failed.push_back(std::move(item));
  }
  area.bytes_downloaded = std::max(area.bytes_downloaded, changes.bytes_downloaded);
}

}  // namespace

std::filesystem::path journal_path_for(const std::filesystem::path& state_path) {
  std::filesystem::path journal = state_path;
  journal.replace_extension(".journal");
  return journal;
}

void journal_completed(DownloadManagerState& area, const DownloadItem& item,
                       const std::string& final_path, std::uint64_t size,
                       std::string_view validator) {
  nlohmann::ordered_json line = {{"done", item.id},
                                 {"path", final_path},
                                 {"size", size},
                                 {"entry", item.catalog_id.value_or(std::string())}};
  if (!validator.empty()) line["validator"] = validator;
  append_line(area.journal_pending, line);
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
