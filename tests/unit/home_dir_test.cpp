/*
 * Checks where the home folder comes from, first HOME and then the passwd entry, and how bytes
 * that are not UTF-8 are replaced when a name or path becomes text.
 */
#include "runtime/home_dir.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/utf8.h"
#include "support/sandbox.h"

namespace orv {
namespace {

class HomeDir : public test::SandboxTest {};

TEST_F(HomeDir, PrefersHomeAndFallsBackToThePasswdEntry) {
  EXPECT_EQ(home_dir(), sandbox.home());
  const passwd* entry = getpwuid(getuid());
  ASSERT_NE(entry, nullptr);
  // An entry without a folder leaves this empty, so home_dir() is then expected to give no path
  // instead of an empty one.
  std::optional<std::filesystem::path> from_passwd;
  if (entry->pw_dir && entry->pw_dir[0]) from_passwd = std::filesystem::path(entry->pw_dir);

  // An empty HOME counts as no HOME.
  setenv("HOME", "", 1);
  EXPECT_EQ(home_dir(), from_passwd);
  unsetenv("HOME");
  EXPECT_EQ(home_dir(), from_passwd);
}

TEST(Utf8, IllFormedBytesBecomeOneReplacementPerMaximalSubpart) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  };
  // In \xE2\x82x, E2 82 begins a three-byte character, so both bytes share one replacement and x
  // survives. In \xE0\x80\xAF, 80 cannot follow E0, so the three bytes get one each.
  const Case cases[] = {
      {"", ""},
      {"plain/caf\xC3\xA9/\xF0\x9F\x8E\xB5", "plain/caf\xC3\xA9/\xF0\x9F\x8E\xB5"},
      {"caf\xE9", "caf" + r},               // Latin-1 byte
      {"\x80\xBF", r + r},                  // stray continuation bytes
      {"\xC0\xAF", r + r},                  // overlong lead never valid
      {"\xE0\x80\xAF", r + r + r},          // overlong three-byte form
      {"\xED\xA0\x80", r + r + r},          // surrogate
      {"\xE2\x82", r},                      // cut short at the end
      {"\xE2\x82x", r + "x"},               // cut short before ASCII
      {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
      {"\xF0\x9F\x8E", r},                  // cut four-byte form
  };
  for (const Case& c : cases) EXPECT_EQ(to_valid_utf8(c.in), c.out) << c.in;
  EXPECT_EQ(path_to_text(std::filesystem::path("/home/caf\xE9/x")), "/home/caf" + r + "/x");
}

}  // namespace
}  // namespace orv
