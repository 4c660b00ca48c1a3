#include "download/state_save_burst.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include "download/state_file.h"

namespace orv {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kLongestSpacing{1000};
// A journal append is small but flushed to disk: a quarter of a second
// between them gathers the files of a fast job into a few flushes a second.
constexpr milliseconds kShortestJournalSpacing{250};

// What a burst still has to write. One burst per AppState at a time; it is
// open from its first request until a check finds nothing left to write.
struct Burst {
  bool pending = false;
  std::uint64_t generation = 0;  // the newest generation a request named
};

struct Bursts {
  std::mutex lock;
  std::unordered_map<const AppState*, Burst> open;
};

Bursts& bursts() {
  static Bursts all;
  return all;
}

std::atomic<std::uint64_t> total_requests{0};
std::atomic<std::uint64_t> total_writes{0};
std::atomic<std::int64_t> total_writing_ns{0};

// The burst's writer, handed from one write to the next. When the runtime
// drops a queued follow-up (at shutdown), the burst is closed as it goes, so
// a later request starts a new one instead of waiting on a writer that never
// comes.
class BurstWriter {
 public:
  explicit BurstWriter(CoreContext ctx) : ctx_(std::move(ctx)) {}
  BurstWriter(const BurstWriter&) = delete;
  BurstWriter& operator=(const BurstWriter&) = delete;
  ~BurstWriter() {
    if (closed_) return;
    std::lock_guard hold(bursts().lock);
    bursts().open.erase(ctx_.state.get());
  }

  const CoreContext& ctx() const { return ctx_; }

  // The generation to write for, or nullopt (and the burst closed) when no
  // request is left. Decided under the burst lock, so a request either is
  // taken here or opens a new burst.
  std::optional<std::uint64_t> take_pending() {
    std::lock_guard hold(bursts().lock);
    auto it = bursts().open.find(ctx_.state.get());
    if (it == bursts().open.end() || !it->second.pending) {
      if (it != bursts().open.end()) bursts().open.erase(it);
      closed_ = true;
      return std::nullopt;
    }
    it->second.pending = false;
    return it->second.generation;
  }

 private:
  CoreContext ctx_;
  bool closed_ = false;
};

void run_burst(const std::shared_ptr<BurstWriter>& writer);

void write_later(const std::shared_ptr<BurstWriter>& writer, milliseconds delay) {
  Runtime* runtime = writer->ctx().runtime;
  runtime->spawn_after(
      delay, [runtime, writer] { runtime->spawn_blocking([writer] { run_burst(writer); }); });
}

// Writes the newest state for the requests gathered so far, then checks
// again after the spacing; requests arriving meanwhile share that write.
void run_burst(const std::shared_ptr<BurstWriter>& writer) {
  std::optional<std::uint64_t> generation = writer->take_pending();
  if (!generation) return;
  const Clock::time_point start = Clock::now();
  // A stale generation writes nothing: the area belongs to a newer job.
  const CoreContext& ctx = writer->ctx();
  const SaveOutcome outcome = save_progress(*ctx.state, *ctx.paths, *ctx.log, *generation,
                                            ctx.settings->state_journal_threshold_bytes);
  const bool wrote = outcome != SaveOutcome::stale;
  const auto took = Clock::now() - start;
  if (wrote) {
    total_writes.fetch_add(1, std::memory_order_relaxed);
    total_writing_ns.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(took).count(),
                               std::memory_order_relaxed);
  }
  write_later(writer, outcome == SaveOutcome::journal ? journal_follow_up_spacing(took)
                                                      : follow_up_spacing(took));
}

}  // namespace

std::chrono::milliseconds follow_up_spacing(std::chrono::nanoseconds took) {
  const auto spacing = std::chrono::ceil<milliseconds>(took * 10);
  return std::clamp(spacing, milliseconds(1), kLongestSpacing);
}

std::chrono::milliseconds journal_follow_up_spacing(std::chrono::nanoseconds took) {
  return std::max(follow_up_spacing(took), kShortestJournalSpacing);
}

bool request_state_save(const CoreContext& ctx, std::uint64_t generation) {
  const bool current = ctx.state->download_area.with(
      [&](const DownloadManagerState& area) { return area.generation == generation; });
  if (!current) return false;
  total_requests.fetch_add(1, std::memory_order_relaxed);
  bool opened = false;
  {
    std::lock_guard hold(bursts().lock);
    auto [it, fresh] = bursts().open.try_emplace(ctx.state.get());
    it->second.pending = true;
    it->second.generation = std::max(it->second.generation, generation);
    opened = fresh;
  }
  if (opened) {
    auto writer = std::make_shared<BurstWriter>(ctx);
    ctx.runtime->spawn_blocking([writer] { run_burst(writer); });
  }
  return true;
}

StateSaveStats state_save_stats() {
  StateSaveStats stats;
  stats.requests = total_requests.load(std::memory_order_relaxed);
  stats.writes = total_writes.load(std::memory_order_relaxed);
  stats.writing = std::chrono::nanoseconds(total_writing_ns.load(std::memory_order_relaxed));
  return stats;
}

void save_before_answer(const CoreContext& ctx, std::uint64_t generation) {
  (void)save_progress(*ctx.state, *ctx.paths, *ctx.log, generation,
                      ctx.settings->state_journal_threshold_bytes);
}

}  // namespace orv
