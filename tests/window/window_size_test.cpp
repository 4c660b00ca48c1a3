// The kept window size as a file: what a run reads back from what an earlier
// run (or a damaged or hand-edited file) left.
#include "shell/gtk/window_size.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <glib.h>

namespace orv::gtk {
namespace {

constexpr WindowSize kFirst{1200, 800};
constexpr WindowSize kMinimum{900, 740};

class WindowSizeFile : public ::testing::Test {
 protected:
  void SetUp() override {
    gchar* dir = g_dir_make_tmp("orv-window-size-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    root_ = dir;
    g_free(dir);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::string file() const { return (root_ / "orvelle-downloader" / "window.ini").string(); }
  void write(const std::string& text) const {
    std::filesystem::create_directories(root_ / "orvelle-downloader");
    std::ofstream(file()) << text;
  }

  std::filesystem::path root_;
};

TEST_F(WindowSizeFile, WhatIsWrittenIsReadBackIntoItsFolder) {
  for (const WindowSize& size : {WindowSize{1000, 760}, WindowSize{1600, 1000, true}}) {
    save_window_size(file(), size);
    EXPECT_EQ(load_window_size(file(), kFirst, kMinimum), size);
  }
}

TEST_F(WindowSizeFile, AMissingDamagedOrSmallSizeGivesAUsableOne) {
  const struct {
    const char* name;
    std::optional<std::string> text;  // nullopt: no file
    WindowSize expected;
  } cases[] = {
      {"no file", std::nullopt, kFirst},
      {"not a key file", "width: 1000\n", kFirst},
      {"no group", "width=1000\nheight=760\n", kFirst},
      {"a size missing", "[window]\nwidth=1000\n", kFirst},
      {"not a number", "[window]\nwidth=wide\nheight=760\n", kFirst},
      {"zero or negative", "[window]\nwidth=0\nheight=-5\n", kFirst},
      {"below the minimum", "[window]\nwidth=300\nheight=200\n", kMinimum},
      {"one side below", "[window]\nwidth=1300\nheight=200\n", WindowSize{1300, 740}},
      {"without the maximized key", "[window]\nwidth=1000\nheight=760\n", WindowSize{1000, 760}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(root_ / "orvelle-downloader");
    if (c.text) write(*c.text);
    EXPECT_EQ(load_window_size(file(), kFirst, kMinimum), c.expected);
  }
}

}  // namespace
}  // namespace orv::gtk
