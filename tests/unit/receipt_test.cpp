// The pure parts of a receipt: its names, which receipts go, and the
// escaping of every outside text in its HTML form.
#include <gtest/gtest.h>

#include "backup/receipt_html.h"
#include "backup/receipt_naming.h"

namespace orv {
namespace {

// The time is in milliseconds: 1799006700406 is 1799006700 seconds, or 20:05:00 UTC, and the
// remaining 406 ms are dropped. Runs that share a second are told apart by the number in brackets.
TEST(ReceiptNaming, NamesAreTheUtcSecondAndTheRunWithinIt) {
  EXPECT_EQ(receipt_stem(1799006700406), "2027-01-03 20-05-00");
  EXPECT_EQ(receipt_stem(1799006700406, 2), "2027-01-03 20-05-00 (2)");
  struct Case {
    const char* name;
    std::optional<std::string> stem;
  };
  // A bracketed number must have digits and must fit: twenty nines exceed the largest 64-bit
  // value, about 1.8e19, and such a name is rejected as a whole.
  const Case cases[] = {
      {"2027-01-03 20-05-00.json", "2027-01-03 20-05-00"},
      {"2027-01-03 20-05-00.html", "2027-01-03 20-05-00"},
      {"2027-01-03 20-05-00 (12).html", "2027-01-03 20-05-00 (12)"},
      {"2027-01-03 20-05-00.txt", std::nullopt},
      {".2027-01-03 20-05-00.json.tmp", std::nullopt},  // a writer's temporary
      {"2027-01-03_20-05-00.json", std::nullopt},
      {"2027-01-03 20-05-00 ().json", std::nullopt},
      {"2027-01-03 20-05-00 (99999999999999999999).json", std::nullopt},
      {"notes.json", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(receipt_stem_of(c.name), c.stem) << c.name;
}

// The 46 entries hold 24 distinct stems: 22 seconds and two further runs of second 00. Keeping 20
// leaves four to go, so a stem listed twice must count once.
TEST(ReceiptNaming, TheOldestBeyondTheNewestTwentyGo) {
  std::vector<std::string> stems;
  for (int i = 0; i < 22; ++i) {
    const std::string second = (i < 10 ? "0" : "") + std::to_string(i);
    stems.push_back("2027-01-03 20-05-" + second);
    stems.push_back("2027-01-03 20-05-" + second);  // its .json and its .html
  }
  // Runs order by number, not as text, where "(10)" would come before "(2)".
  stems.push_back("2027-01-03 20-05-00 (2)");
  stems.push_back("2027-01-03 20-05-00 (10)");
  EXPECT_EQ(stems_to_prune(stems),
            (std::vector<std::string>{"2027-01-03 20-05-00", "2027-01-03 20-05-00 (2)",
                                      "2027-01-03 20-05-00 (10)", "2027-01-03 20-05-01"}));
  EXPECT_TRUE(stems_to_prune({"2027-01-03 20-05-00"}).empty());
}

TEST(ReceiptHtml, EveryOutsideTextIsEscaped) {
  EXPECT_EQ(escape_html("<img src=x onerror='a()'>&\"b\""),
            "&lt;img src=x onerror=&#39;a()&#39;&gt;&amp;&quot;b&quot;");
  EXPECT_EQ(escape_html("bad \xC3"), "bad \xEF\xBF\xBD");  // not UTF-8: replaced
  ReceiptEntry entry;
  entry.path = "s/<script>alert(1)</script>.mp4";
  // The quote and bracket would end an attribute and its tag if the state were written into one
  // unescaped.
  entry.state = "failed\"><b>";
  entry.reason = "HTTP error: <b>500</b>";
  const std::string row = receipt_html_entry(entry);
  EXPECT_EQ(row.find("<script"), std::string::npos);
  EXPECT_EQ(row.find("<b>"), std::string::npos);
  ReceiptSummary summary;
  summary.download_folder = "/home/<x>";
  // The keys of counts are outside text too, not only the values of named fields.
  summary.counts["<i>"] = 1;
  EXPECT_EQ(receipt_html_tail(summary).find("<x>"), std::string::npos);
  EXPECT_EQ(receipt_html_tail(summary).find("<i>"), std::string::npos);
}

}  // namespace
}  // namespace orv
