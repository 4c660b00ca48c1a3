/*
 * Runs tasks on two sets of threads that share one mutex and one set of counts. Short tasks and
 * timers go to the asio pool and are counted in pending from spawn until finish_one; blocking
 * tasks wait in blocking_queue for detached threads that come and go with demand. Both kinds run
 * through run_guarded. The callbacks hold a bare pointer to Impl, so shutdown must see the pool
 * joined and blocking_threads at zero before Impl may be destroyed.
 */
#include "runtime/runtime.h"

#include <cxxabi.h>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>

#include <cstdlib>
#include <string>
#include <thread>

namespace orv {

namespace {

// The type of the exception being handled, readable ("std::bad_alloc").
std::string current_exception_type() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (type == nullptr) return "unknown";
  int status = 0;
  char* readable = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
  std::string out = status == 0 && readable != nullptr ? readable : type->name();
  // __cxa_demangle allocates its result with malloc, so it is released with free, which accepts
  // null as well.
  std::free(readable);
  return out;
}

// A task never lets an exception escape into the runtime. Its message is
// left out of the report: it may quote an answer or a file, secrets included.
void run_guarded(const Runtime::Task& task, Log& log) {
  try {
    task();
  } catch (...) {
    log.error("a background task ended with an exception (" + current_exception_type() +
              "); the rest of its work was dropped");
  }
}

constexpr auto kIdleThreadLifetime = std::chrono::seconds(30);

}  // namespace

struct Runtime::Impl {
  Impl(std::size_t workers, std::shared_ptr<Log> log) : pool(workers), log(std::move(log)) {}

  asio::thread_pool pool;
  const std::shared_ptr<Log> log;

  std::mutex mutex;
  std::condition_variable changed;  // any count below went down, or shutdown began
  bool stopped = false;
  std::size_t pending = 0;  // pool tasks and timers not yet finished

  // Blocking work: threads are started on demand and retire after a while idle.
  std::condition_variable work_ready;
  std::deque<Task> blocking_queue;
  std::size_t blocking_threads = 0;
  std::size_t blocking_idle = 0;
  std::size_t blocking_busy = 0;

  void finish_one() {
    std::lock_guard lock(mutex);
    --pending;
    changed.notify_all();
  }

  void blocking_worker() {
    std::unique_lock lock(mutex);
    while (true) {
      ++blocking_idle;
      bool woke = work_ready.wait_for(lock, kIdleThreadLifetime,
                                      [&] { return stopped || !blocking_queue.empty(); });
      --blocking_idle;
      // A false woke means the idle time passed with the queue still empty, so the thread retires.
      // The mutex is held from here to the pop, so the front task cannot be taken by another
      // worker.
      if (stopped || !woke) break;
      Task task = std::move(blocking_queue.front());
      blocking_queue.pop_front();
      ++blocking_busy;
      lock.unlock();
      run_guarded(task, *log);
      // Destroys what the task captured while the mutex is free, as a destructor may be slow or
      // call back into the runtime. It also comes before blocking_busy falls, so wait_idle does
      // not return while captures are alive.
      task = nullptr;
      lock.lock();
      --blocking_busy;
      changed.notify_all();
    }
    --blocking_threads;
    // Notified with the mutex still held: shutdown cannot wake, return and let Impl be destroyed
    // during this call.
    changed.notify_all();
  }
};

Runtime::Runtime(std::size_t workers, std::shared_ptr<Log> log)
    : impl_(std::make_unique<Impl>(workers, log ? std::move(log) : silent_log())) {}

Runtime::~Runtime() {
  shutdown();
}

void Runtime::spawn(Task task) {
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->stopped) return;
    // Counted before the post; otherwise the task could finish first and take the unsigned count
    // below zero.
    ++impl_->pending;
  }
  asio::post(impl_->pool, [impl = impl_.get(), task = std::move(task)] {
    run_guarded(task, *impl->log);
    impl->finish_one();
  });
}

void Runtime::spawn_after(std::chrono::milliseconds delay, Task task) {
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->stopped) return;
    ++impl_->pending;
  }
  // The handler holds a share of the timer, which keeps it alive after this method returns;
  // destroying it early would cancel the wait.
  auto timer = std::make_shared<asio::steady_timer>(impl_->pool, delay);
  timer->async_wait(
      [impl = impl_.get(), timer, task = std::move(task)](const asio::error_code& ec) {
        if (!ec) run_guarded(task, *impl->log);
        impl->finish_one();
      });
}

void Runtime::spawn_blocking(Task task) {
  std::lock_guard lock(impl_->mutex);
  if (impl_->stopped) return;
  impl_->blocking_queue.push_back(std::move(task));
  // An idle thread that was notified still counts as idle until it gets the mutex, so the queue
  // length is compared instead of testing for zero. With one idle thread, a first task gives 1 > 1
  // and wakes it; a second one pushed before it wakes gives 2 > 1 and starts a thread.
  if (impl_->blocking_queue.size() > impl_->blocking_idle) {
    ++impl_->blocking_threads;
    std::thread([impl = impl_.get()] { impl->blocking_worker(); }).detach();
  } else {
    impl_->work_ready.notify_one();
  }
}

void Runtime::shutdown() {
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->stopped) return;
    impl_->stopped = true;
    impl_->blocking_queue.clear();
    impl_->work_ready.notify_all();
  }
  // Handlers not yet started are abandoned, while join waits for those already running.
  impl_->pool.stop();
  impl_->pool.join();
  std::unique_lock lock(impl_->mutex);
  // Detached threads cannot be joined, so their count stands in for a join. A blocking task that
  // made the first shutdown call would wait here for its own thread and never return.
  impl_->changed.wait(lock, [&] { return impl_->blocking_threads == 0; });
}

void Runtime::wait_idle() {
  std::unique_lock lock(impl_->mutex);
  impl_->changed.wait(lock, [&] {
    return impl_->stopped ||
           (impl_->pending == 0 && impl_->blocking_busy == 0 && impl_->blocking_queue.empty());
  });
}

}  // namespace orv
