/*
 * Holds the fast writer of state text to the output of the plain route through a JSON tree. Random
 * areas are built from text pieces chosen to be hard to escape, written both ways and compared
 * byte for byte. One large area covers text put together from several pieces. The tests also check
 * that the reported offset and size pick out the timestamp's digits within the text.
 */
#include "download/state_text.h"

#include <gtest/gtest.h>

#include <random>

#include "download/download_area.h"
#include "download/state_file.h"
#include "json/json_reader.h"
#include "model/download_state.h"
#include "support/state_snapshot.h"

namespace orv {
namespace {

// The reference: the JSON tree of the area's persisted form, printed by the
// JSON library the way state files always were.
std::string reference_text(const DownloadManagerState& area, std::uint64_t timestamp) {
  // The timestamp is not part of the area, so it is set on the copy before printing; both writers
  // must get the same value for their texts to match.
  DownloadState state = test::snapshot_download_state(area);
  state.timestamp = timestamp;
  return to_pretty_text(to_json(state));
}

// Texts that exercise every escaping rule, valid multi-byte characters and
// byte sequences that are not UTF-8.
const std::vector<std::string>& pieces() {
  // The NUL is built with std::string(1, '\0') because a string made from the literal "\0" would
  // end at that byte and be empty.
  static const std::vector<std::string> all = {
      "plain",
      "",
      "\"",
      "\\",
      "/",
      "\b\f\n\r\t",
      std::string(1, '\0'),
      "\x01\x1f",
      "\x7f",
      "é",
      "日本",
      "\xF0\x9F\x98\x80",  // U+1F600
      "\xC0\xAF",          // overlong "/"
      "\xED\xA0\x80",      // a surrogate
      "\xF4\x90\x80\x80",  // past U+10FFFF
      "\x80",
      "\xE6\x97",
      "\xF5",
      "a b",
      "~/Downloads/Orvelle",
  };
  return all;
}

// Joins zero to three pieces, which also gives sequences no single piece has: "\xE6\x97" alone is
// a cut character, but followed by "\x80" it becomes a valid one. An escaper that judged bytes
// without their neighbours would differ from the reference here.
std::string random_text(std::mt19937_64& random) {
  std::string text;
  const int parts = static_cast<int>(random() % 4);
  for (int i = 0; i < parts; ++i) text += pieces()[random() % pieces().size()];
  return text;
}

// About one value in three is absent. A present value may still be empty, so null and "" both
// occur and must be printed differently.
std::optional<std::string> random_optional(std::mt19937_64& random) {
  if (random() % 3 == 0) return std::nullopt;
  return random_text(random);
}

DownloadItem random_item(std::mt19937_64& random) {
  DownloadItem item;
  item.id = random_text(random);
  item.catalog_id = random_optional(random);
  item.batch_id = random_text(random);
  item.key = random_optional(random);
  item.url = random_optional(random);
  item.filename = random_text(random);
  item.path = random_text(random);
  // Draws from the full 64-bit range, so numbers too large for a signed integer or an exact double
  // are covered as well.
  item.size = random();
  item.downloaded = random() % 1000;
  item.status = random_text(random);
  item.retries = static_cast<std::uint32_t>(random());
  item.max_retries = static_cast<std::uint32_t>(random() % 5);
  item.error = random_optional(random);
  return item;
}

DownloadManagerState random_area(std::mt19937_64& random) {
  DownloadManagerState area;
  // Called once per loop, as the loop's start value, so each list gets its own length from 0 to 3
  // and empty lists are common.
  const auto count = [&] { return static_cast<int>(random() % 4); };
  for (int i = count(); i > 0; --i) area.queue.push_back(random_item(random));
  for (int i = count(); i > 0; --i) enter_active(area, random_item(random));
  for (int i = count(); i > 0; --i) area.active.push_back(random_text(random));
  for (int i = count(); i > 0; --i) area.failed.push_back(random_item(random));
  for (int i = count(); i > 0; --i) area.completed_paths.insert(random_text(random));
  area.bytes_downloaded = random();
  area.completed_bytes = random() % 7;
  area.total_bytes = random();
  if (random() % 2) area.studio_id = random();
  if (random() % 2) area.download_path = random_text(random);
  return area;
}

TEST(StateText, EqualsTheLibrarysPrintedTreeByteForByte) {
  DownloadManagerState empty;
  EXPECT_EQ(state_text_of(empty, 0).text, reference_text(empty, 0));

  // The fixed seed makes each run draw the same areas, so the round number in a failure is enough
  // to find the same area again.
  std::mt19937_64 random(20261215);
  for (int round = 0; round < 3000; ++round) {
    DownloadManagerState area = random_area(random);
    const std::uint64_t timestamp = random();
    ASSERT_EQ(state_text_of(area, timestamp).text, reference_text(area, timestamp))
        << "round " << round;
  }
}

// A large queue's text is written in pieces of about a megabyte: cut
// between values, the pieces add up to the same bytes.
TEST(StateText, ALargeAreaInPiecesEqualsTheWholeText) {
  std::mt19937_64 random(7);
  DownloadManagerState area;
  for (int i = 0; i < 20000; ++i) area.queue.push_back(random_item(random));
  // The index at the end keeps the paths distinct. Without it the short random texts would repeat
  // and the set would drop the duplicates.
  for (int i = 0; i < 20000; ++i)
    area.completed_paths.insert(random_text(random) + "/" + std::to_string(i));
  const StateText state = state_text_of(area, 1700000000123);
  // 3u << 20 is 3145728 bytes, enough for pieces of about a megabyte to be joined at several
  // places.
  EXPECT_GT(state.text.size(), 3u << 20);
  EXPECT_EQ(state.text, reference_text(area, 1700000000123));
  // The offset must hold in the joined text, not within the piece in which the digits were
  // written.
  EXPECT_EQ(state.text.substr(state.timestamp_at, state.timestamp_size), "1700000000123");
}

TEST(StateText, MarksTheTimestampDigits) {
  DownloadManagerState area;
  area.queue.push_back(DownloadItem{});
  const StateText state = state_text_of(area, 1700000000123);
  EXPECT_EQ(state.text.substr(state.timestamp_at, state.timestamp_size), "1700000000123");
}

}  // namespace
}  // namespace orv
