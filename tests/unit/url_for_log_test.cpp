#include <gtest/gtest.h>

#include "net/url_for_log.h"

namespace orv {
namespace {

TEST(UrlForLog, ShowsTheHostAndTheFileNameOnly) {
  struct Case {
    const char* url;
    const char* shown;
  };
  const Case cases[] = {
      {"https://storage.orvelle.test/9f1c0d/0-0-0/content/cover.jpg?sig=ab#x",
       "storage.orvelle.test/…/cover.jpg"},
      {"https://media.orvelle.test/a.mp3?token=secret", "media.orvelle.test/a.mp3"},
      {"https://user:pass@host.test/dir/a.pdf", "host.test/…/a.pdf"},
      {"https://host.test", "host.test"},
      {"https://host.test/?key=1", "host.test/"},
      {"host.test/x/y", "host.test/…/y"},
  };
  for (const Case& c : cases) EXPECT_EQ(url_for_log(c.url), c.shown) << c.url;
}

}  // namespace
}  // namespace orv
