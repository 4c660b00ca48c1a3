// The task runtime: commands and short tasks on a small pool, blocking work
// (transfers, directory walks) on threads of its own, delays as timers so no
// thread is parked per sleeping task.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "runtime/log.h"

namespace orv {

class Runtime {
 public:
  using Task = std::function<void()>;

  // An exception a task ends with is caught here and reported to `log`
  // (its type only: its text may carry what the task worked on).
  explicit Runtime(std::size_t workers = 2, std::shared_ptr<Log> log = silent_log());
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Runs `task` soon on a worker. Never blocks the caller.
  void spawn(Task task);
  // Runs `task` on a worker once `delay` has passed.
  void spawn_after(std::chrono::milliseconds delay, Task task);
  // Runs `task` on a thread that may block for long (file and network work).
  // A thread is started whenever none is idle, with no cap, so work hanging
  // on a silent service never holds up a transfer or a save behind it.
  void spawn_blocking(Task task);

  // Drops pending timers and queued tasks and waits for running ones. Tasks
  // spawned afterwards are dropped.
  void shutdown();

  // Waits until no task is queued, running or waiting on a timer (tests).
  void wait_idle();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orv
