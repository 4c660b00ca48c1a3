/*
 * Writes a backup's progress to a stdio stream in one of two styles, chosen once by display_for.
 * The terminal style redraws a single line in place at a limited pace; the plain style writes one
 * line for each finished or failed file and skips the running figures. Both close with the same
 * summary line.
 */
#include "shell/cli/progress_display.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace orv::cli {

namespace {

// A redraw a few times a second reads as live without flooding a slow link.
constexpr std::uint64_t kRedrawEveryMs = 250;
constexpr std::size_t kDefaultColumns = 80;

std::size_t columns_of(std::FILE* out) {
  winsize size{};
  // A width of 120 gives 119. A failed call, or a reported width of 0 or 1, falls through to 79.
  if (::ioctl(::fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 1) {
    return size.ws_col - 1;  // the last column would wrap on some terminals
  }
  return kDefaultColumns - 1;
}

class TerminalBar : public ProgressDisplay {
 public:
  explicit TerminalBar(std::FILE* out) : out_(out) {}

  void file_done(const std::string&) override {}

  void file_failed(const std::string& name, const std::string& error) override {
    // The failure line takes the bar's place and scrolls up, and the bar is drawn again below it.
    // Before the first update there are no figures to draw.
    clear();
    std::fprintf(out_, "failed: %s: %s\n", name.c_str(), error.c_str());
    if (last_) draw(*last_);
  }

  void update(const ProgressFigures& figures, std::uint64_t now_ms) override {
    // Kept even when the redraw is skipped, so file_failed draws the newest figures.
    last_ = figures;
    // The first update draws at once. After a draw at 1000 ms, an update at 1200 is skipped and
    // one at 1250 is drawn.
    if (drawn_ && now_ms < drawn_at_ms_ + kRedrawEveryMs) return;
    drawn_at_ms_ = now_ms;
    draw(figures);
  }

  void finish(const ProgressFigures& figures) override {
    // Drawn regardless of the pace, so the bar left on screen shows the final figures.
    draw(figures);
    std::fprintf(out_, "\n%s\n", summary_line(figures).c_str());
    std::fflush(out_);
  }

 private:
  // Back to the first column, then erase to the line's end: a shorter new line leaves no rest of
  // the old one.
  void clear() { std::fputs("\r\x1b[K", out_); }

  void draw(const ProgressFigures& figures) {
    clear();
    std::fputs(progress_line(figures, columns_of(out_)).c_str(), out_);
    std::fflush(out_);
    drawn_ = true;
  }

  std::FILE* out_;
  std::optional<ProgressFigures> last_;
  bool drawn_ = false;
  std::uint64_t drawn_at_ms_ = 0;
};

class PlainLines : public ProgressDisplay {
 public:
  explicit PlainLines(std::FILE* out) : out_(out) {}

  void file_done(const std::string& name) override {
    std::fprintf(out_, "done: %s\n", name.c_str());
    // Output to a pipe or a file is usually buffered in blocks; the flush lets a reader see each
    // line as it happens.
    std::fflush(out_);
  }

  void file_failed(const std::string& name, const std::string& error) override {
    std::fprintf(out_, "failed: %s: %s\n", name.c_str(), error.c_str());
    std::fflush(out_);
  }

  void update(const ProgressFigures&, std::uint64_t) override {}

  void finish(const ProgressFigures& figures) override {
    std::fprintf(out_, "%s\n", summary_line(figures).c_str());
    std::fflush(out_);
  }

 private:
  std::FILE* out_;
};

}  // namespace

std::unique_ptr<ProgressDisplay> display_for(std::FILE* out) {
  if (::isatty(::fileno(out))) return std::make_unique<TerminalBar>(out);
  return std::make_unique<PlainLines>(out);
}

}  // namespace orv::cli
