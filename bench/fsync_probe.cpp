/*
 * Defines fsync and fdatasync for the whole process, times each forwarded call and adds it to one
 * of two totals, chosen by whether the file's name ends in ".part". The totals are atomic because
 * several threads may sync at once. A skipped call reports success and is neither timed nor
 * counted.
 */
#include "fsync_probe.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace orv::bench {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<std::uint64_t> part_calls{0}, part_ns{0}, other_calls{0}, other_ns{0};

bool skip_part() {
  // Read once, so the choice cannot change during a run.
  static const bool skip = [] {
    const char* value = std::getenv("ORV_BENCH_SKIP_PART_FSYNC");
    return value != nullptr && std::string_view(value) == "1";
  }();
  return skip;
}

bool is_part_file(int fd) {
  char link[64];
  char target[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, target, sizeof target);
  // readlink adds no terminator and returns -1 on failure, so n is checked before it becomes a
  // length.
  return n > 5 && std::string_view(target, static_cast<std::size_t>(n)).ends_with(".part");
}

using SyncFunction = int (*)(int);

int timed(SyncFunction real, int fd) {
  const bool part = is_part_file(fd);
  if (part && skip_part()) return 0;
  const Clock::time_point start = Clock::now();
  const int result = real(fd);
  const auto ns = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
  (part ? part_calls : other_calls).fetch_add(1);
  (part ? part_ns : other_ns).fetch_add(ns);
  return result;
}

}  // namespace

FsyncReport fsync_report() {
  FsyncReport report;
  report.part = {part_calls.load(), std::chrono::nanoseconds(part_ns.load())};
  report.other = {other_calls.load(), std::chrono::nanoseconds(other_ns.load())};
  report.part_skipped = skip_part();
  return report;
}

}  // namespace orv::bench

extern "C" int fsync(int fd) {
  // RTLD_NEXT looks past this definition; calling fsync by name would recurse.
  static const auto real = reinterpret_cast<orv::bench::SyncFunction>(dlsym(RTLD_NEXT, "fsync"));
  return orv::bench::timed(real, fd);
}

extern "C" int fdatasync(int fd) {
  static const auto real =
      reinterpret_cast<orv::bench::SyncFunction>(dlsym(RTLD_NEXT, "fdatasync"));
  return orv::bench::timed(real, fd);
}
