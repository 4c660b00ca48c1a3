/*
 * Tests ItemQueue against plain standard containers that receive the same operations. odd_item
 * makes the items, items_of reads a queue out in order, and the two sides are compared after
 * changes at both ends, status changes and removals by rule. The last test measures size instead:
 * many similar items must pack into few bytes. The generators have fixed seeds, so a failing step
 * comes up again on the next run.
 */
#include "model/item_queue.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

namespace orv {
namespace {

// Texts that stress the record form: empty, long, a zero byte, bytes that
// are not UTF-8, and numbers at both ends.
DownloadItem odd_item(std::mt19937_64& random, int n) {
  static const std::vector<std::string> texts = {
      "", "a", std::string("nul\0byte", 8), "\xff\xfe", std::string(300, 'x'), "Café ☕"};
  // The number at the end tells the items of different steps apart even when they draw the same
  // text.
  auto text = [&] { return texts[random() % texts.size()] + std::to_string(n); };
  auto optional = [&]() -> std::optional<std::string> {
    // About one in three is missing, so an absent text has to survive packing as absent, distinct
    // from a present one.
    if (random() % 3 == 0) return std::nullopt;
    return text();
  };
  static const std::vector<std::string> statuses = {"queued", "paused",      "retrying",
                                                    "failed", "downloading", ""};
  DownloadItem item;
  item.id = "1700000000000-" + text();
  item.catalog_id = optional();
  item.batch_id = "1700000000000";
  item.key = optional();
  item.url = optional();
  item.filename = text();
  item.path = "/home/ana/Orvelle/" + text();
  item.size = random() % 2 ? random() : UINT64_MAX;
  item.downloaded = random() % 4096;
  item.status = statuses[random() % statuses.size()];
  item.retries = static_cast<std::uint32_t>(random());
  item.max_retries = static_cast<std::uint32_t>(random() % 5);
  item.error = optional();
  return item;
}

// Reads by iterating a const queue, so a comparison takes nothing out of it.
std::vector<DownloadItem> items_of(const ItemQueue& queue) {
  std::vector<DownloadItem> out;
  for (const DownloadItem& item : queue) out.push_back(item);
  return out;
}

// Every operation is mirrored on a deque; the two must agree throughout,
// across block edges, the unsealed tail and items put back in front.
TEST(ItemQueue, BehavesAsADequeOfItems) {
  std::mt19937_64 random(20261216);
  ItemQueue queue;
  std::deque<DownloadItem> model;
  for (int step = 0; step < 4000; ++step) {
    // Of ten draws, six append, one puts in front and three take. That adds about 0.4 items a
    // step, or some 1600 over the run, so the queue keeps growing while items leave it.
    const auto op = random() % 10;
    if (op < 6) {
      DownloadItem item = odd_item(random, step);
      // The model gets its copy first, because the item is moved into the queue on the next line.
      model.push_back(item);
      queue.push_back(std::move(item));
    } else if (op < 7) {
      DownloadItem item = odd_item(random, step);
      model.push_front(item);
      queue.push_front(std::move(item));
    } else if (!model.empty()) {
      // front() must show the same item that take_front() then removes.
      ASSERT_EQ(queue.front(), model.front()) << "step " << step;
      ASSERT_EQ(queue.take_front(), model.front()) << "step " << step;
      model.pop_front();
    }
    ASSERT_EQ(queue.size(), model.size());
    // A full comparison reads every item, so it runs only once in 500 steps; the ends and the size
    // are checked in between.
    if (step % 500 == 0) {
      ASSERT_EQ(items_of(queue), std::vector<DownloadItem>(model.begin(), model.end()));
    }
  }
  ASSERT_EQ(items_of(queue), std::vector<DownloadItem>(model.begin(), model.end()));
  while (!model.empty()) {
    ASSERT_EQ(queue.take_front(), model.front());
    model.pop_front();
  }
  EXPECT_TRUE(queue.empty());
  EXPECT_TRUE(queue.begin() == queue.end());
}

TEST(ItemQueue, StatusesChangeInPlaceAndItemsLeaveByRule) {
  std::mt19937_64 random(7);
  std::vector<DownloadItem> model;
  for (int i = 0; i < 1000; ++i) model.push_back(odd_item(random, i));
  ItemQueue queue;
  queue.assign(model.begin(), model.end());
  queue.front();  // the first block is now whole objects, the rest packed

  // The cases run in order on one queue, each starting from the statuses the one before left: the
  // first pauses all items, and the second then turns them all to queued.
  struct Case {
    const char* what;
    std::function<bool(std::string_view)> matches;
    std::string status;
  };
  const std::vector<Case> cases = {
      {"pause all", [](std::string_view) { return true; }, "paused"},
      {"resume the paused", [](std::string_view s) { return s == "paused"; }, "queued"},
      {"only the uncoded", [](std::string_view s) { return s == "downloading"; }, "retrying"},
      {"to an uncoded status", [](std::string_view s) { return s == "failed"; }, "odd"},
  };
  for (const Case& c : cases) {
    for (DownloadItem& item : model) {
      if (c.matches(item.status)) item.status = c.status;
    }
    queue.set_status(c.matches, c.status);
    ASSERT_EQ(items_of(queue), model) << c.what;
  }

  // UINT64_MAX is odd and about half the items have it, so with the odd ones among the rest about
  // three quarters leave.
  auto odd_size = [](const DownloadItem& item) { return item.size % 2 == 1; };
  const auto before = model.size();
  std::erase_if(model, odd_size);
  EXPECT_EQ(queue.erase_if(odd_size), before - model.size());
  EXPECT_EQ(items_of(queue), model);
  EXPECT_EQ(queue.size(), model.size());
}

// A large job's items share most of their texts; packed, they must cost far
// less than the objects (several hundred bytes each).
TEST(ItemQueue, SimilarItemsPackSmall) {
  ItemQueue queue;
  constexpr int kItems = 20000;
  for (int i = 0; i < kItems; ++i) {
    DownloadItem item;
    // Five items in a row share a posting: i from 0 to 4 gives 10000000, and 5 begins 10000001.
    const std::string posting = std::to_string(10000000 + i / 5);
    item.catalog_id = "video-" + std::to_string(100000000 + i);
    item.batch_id = "1765843200000";
    item.id = item.batch_id + "-" + *item.catalog_id;
    item.url = "https://studio.orvelle.test/" + posting + "/media/video_Posting-" + posting +
               "/id/" + std::to_string(100000000 + i) + ".mp4";
    item.filename = "Posting " + posting + " (" + std::to_string(i % 5) + ").mp4";
    item.path = "/home/ana/Downloads/Orvelle/Studio/Playlist/Posting " + posting;
    item.size = 1048576;
    queue.push_back(std::move(item));
  }
  // The limit is 1280000 bytes in all. One url alone has 82 characters, so storing the texts in
  // full would exceed 64 bytes an item.
  EXPECT_LT(queue.packed_bytes(), kItems * 64u);
}

}  // namespace
}  // namespace orv
