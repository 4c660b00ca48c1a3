/*
 * Checks the user agent of the built settings: a fixed browser prefix first, then one space and
 * the client token at the very end.
 */
#include <gtest/gtest.h>

#include "model/service_settings.h"

namespace orv {
namespace {

TEST(ServiceSettings, UserAgentEndsWithClientToken) {
  ServiceSettings s = build_service_settings();
  const std::string ua = s.user_agent();
  EXPECT_EQ(ua.rfind("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) ", 0), 0u);
  ASSERT_GE(ua.size(), s.client_token.size() + 1);
  EXPECT_EQ(ua.substr(ua.size() - s.client_token.size() - 1), " " + s.client_token);
}

}  // namespace
}  // namespace orv
