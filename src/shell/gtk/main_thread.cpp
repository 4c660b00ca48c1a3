#include "shell/gtk/main_thread.h"

#include <glib.h>

#include <deque>
#include <mutex>
#include <utility>

namespace orv::gtk {

namespace {

// One queue drained by one idle source keeps the posting order, which
// separate idle sources would only mostly do.
std::mutex g_mutex;
std::deque<std::function<void()>> g_jobs;
bool g_scheduled = false;

gboolean drain_jobs(gpointer) {
  std::deque<std::function<void()>> jobs;
  {
    std::lock_guard lock(g_mutex);
    jobs.swap(g_jobs);
    g_scheduled = false;
  }
  for (auto& job : jobs) {
    try {
      job();
    } catch (...) {
      // A job never takes the main loop down with it.
    }
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

void run_on_main(std::function<void()> job) {
  bool schedule = false;
  {
    std::lock_guard lock(g_mutex);
    g_jobs.push_back(std::move(job));
    schedule = !g_scheduled;
    g_scheduled = true;
  }
  if (schedule) g_idle_add_full(G_PRIORITY_DEFAULT, drain_jobs, nullptr, nullptr);
}

bool on_main_thread() {
  return g_main_context_is_owner(g_main_context_default()) != FALSE;
}

}  // namespace orv::gtk
