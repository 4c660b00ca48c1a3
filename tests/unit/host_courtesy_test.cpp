/*
 * Checks how downloads hold back from a host that refuses them. A Retry-After value, in seconds or
 * as a date, becomes a wait in milliseconds under a cap. Each refusal is noted in the download
 * area against its host, which then admits nothing until the wait is over, or admits fewer
 * transfers at once after repeated refusals. The notes count only for the area's current
 * generation and go when the work is done. Time is passed in as a value, so no test sleeps.
 */
#include "download/host_courtesy.h"

#include <gtest/gtest.h>

#include "download/retry_after.h"
#include "support/queue_items.h"

namespace orv {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

TEST(RetryAfter, SecondsOrADateAreAWaitWithinTheCap) {
  // Sun, 06 Nov 1994 08:49:37 GMT
  constexpr std::uint64_t kDate = 784111777000;
  // The cap in milliseconds: 7200 seconds would be 7200000, so it is cut to this.
  constexpr std::uint64_t kHour = 3600000;
  struct Case {
    const char* value;
    std::uint64_t now;
    std::optional<std::uint64_t> wait;
  };
  // A date is measured against now: 30 seconds ahead gives 30000, a moment already past gives 0
  // and not a negative wait. Text that is neither whole seconds nor a real date gives no value,
  // which differs from a wait of 0.
  const Case cases[] = {
      {"120", 0, 120000},
      {" 0 ", 0, 0},
      {"7200", 0, kHour},               // capped
      {"99999999999999999", 0, kHour},  // no overflow on the way
      {"Sun, 06 Nov 1994 08:49:37 GMT", kDate - 30000, 30000},
      {"Sunday, 06-Nov-94 08:49:37 GMT", kDate - 30000, 30000},
      {"Sun Nov  6 08:49:37 1994", kDate - 30000, 30000},
      {"Sun, 06 Nov 1994 08:49:37 GMT", kDate + 5000, 0},  // already passed
      {"Sun, 06 Nov 1994 08:49:37 GMT", 0, kHour},
      {"-5", 0, std::nullopt},
      {"1.5", 0, std::nullopt},
      {"soon", 0, std::nullopt},
      {"", 0, std::nullopt},
      {"Sun, 06 Foo 1994 08:49:37 GMT", 0, std::nullopt},
      {"Sun, 36 Nov 1994 08:49:37 GMT", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(retry_after_ms(c.value, c.now, kHour), c.wait) << '"' << c.value << '"';
  }
  EXPECT_EQ(http_date_ms("Thu, 01 Jan 1970 00:00:00 GMT"), 0u);
  // A leap day, one second before midnight, would show a calendar that is off by a day.
  EXPECT_EQ(http_date_ms("Tue, 29 Feb 2028 23:59:59 GMT"), 1835481599000u);
}

TEST(HostCourtesy, TheHostOfAnItemIsItsUrlsOrTheStorageHost) {
  const std::pair<const char*, const char*> urls[] = {
      {"https://Media.Example.test/a/b.mp4", "media.example.test"},
      {"https://user:pw@host.test:8443/x?y#z", "host.test"},
      {"http://[::1]:80/x", "[::1]"},
      {"https://host.test?x=1", "host.test"},
      {"no scheme/x", ""},
  };
  for (auto [url, host] : urls) EXPECT_EQ(url_host(url), host) << url;
  DownloadItem by_url = test::queue_item("u");
  by_url.url = "https://a.test/f";
  // The copy keeps its URL, so the second expectation shows that a key wins over it.
  DownloadItem by_key = by_url;
  by_key.key = "k";
  EXPECT_EQ(item_host(by_url, "storage.test"), "a.test");
  EXPECT_EQ(item_host(by_key, "storage.test"), "storage.test");
}

class HostCourtesyArea : public ::testing::Test {
 protected:
  // Four transfers run against busy.test, the starting count for the limits below; calm.test has
  // only a queued item.
  void SetUp() override {
    for (const char* id : {"a", "b", "c", "d"}) {
      DownloadItem item = test::queue_item(id);
      item.url = "https://busy.test/" + std::string(id);
      area.in_transfer.push_back(item);
      area.active.push_back(id);
    }
    DownloadItem other = test::queue_item("o");
    other.url = "https://calm.test/o";
    area.queue.push_back(other);
  }
  bool admits(const char* host, Clock::time_point at) {
    return host_admits(area, host, "storage.test", at);
  }
  // Gives the new limit when the user should be told of it, otherwise nothing, even if the limit
  // went down.
  std::optional<std::size_t> refuse(std::optional<Clock::time_point> until = std::nullopt) {
    return note_refusal(area, "busy.test", "storage.test", until);
  }
  DownloadManagerState area;
  const Clock::time_point now = Clock::now();
};

TEST_F(HostCourtesyArea, RetryAfterHoldsTheHostAloneUntilItsMoment) {
  EXPECT_EQ(refuse(now + seconds(30)), std::nullopt);  // one refusal lowers nothing
  EXPECT_FALSE(admits("busy.test", now));
  EXPECT_FALSE(admits("busy.test", now + seconds(29)));
  EXPECT_TRUE(admits("calm.test", now));
  // A later refusal with a shorter wait does not shorten the first.
  refuse(now + seconds(5));
  EXPECT_FALSE(admits("busy.test", now + seconds(10)));
}

TEST_F(HostCourtesyArea, RepeatedRefusalsLeaveTheHostOneFewerEachButOne) {
  EXPECT_EQ(refuse(), std::nullopt);
  EXPECT_EQ(refuse(), 3u);                 // four were running: told once
  EXPECT_FALSE(admits("busy.test", now));  // still four running
  // The limit is 3 after the second refusal. Three running fill it, so a place opens only when two
  // are left.
  area.in_transfer.pop_back();
  EXPECT_FALSE(admits("busy.test", now));  // three of three
  area.in_transfer.pop_back();
  EXPECT_TRUE(admits("busy.test", now));
  EXPECT_EQ(refuse(), std::nullopt);  // lowered again, silently
  EXPECT_EQ(refuse(), std::nullopt);
  EXPECT_EQ(refuse(), std::nullopt);
  // Further refusals stop at one, so the host can still be tried once nothing is running there.
  EXPECT_EQ(area.host_courtesy.front().lanes, 1u);
  area.in_transfer.clear();
  EXPECT_TRUE(admits("busy.test", now));
}

TEST_F(HostCourtesyArea, AClearedAreaOrAFinishedJobForgetsIt) {
  refuse(now + seconds(30));
  // The note is still stored but carries the old generation, so it no longer holds the host.
  ++area.generation;  // cleared or switched
  EXPECT_TRUE(admits("busy.test", now));
  // Drops the outdated note even though items are still queued and in transfer.
  forget_courtesy_when_done(area);
  EXPECT_TRUE(area.host_courtesy.empty());

  refuse(now + seconds(30));
  forget_courtesy_when_done(area);  // work remains
  EXPECT_FALSE(admits("busy.test", now));
  area.queue.clear();
  // The ids in active stay, so an empty queue and no transfers are enough for the job to count as
  // done.
  area.in_transfer.clear();
  forget_courtesy_when_done(area);
  EXPECT_TRUE(admits("busy.test", now));
}

}  // namespace
}  // namespace orv
