// GTK and WebKit objects are touched on the main thread only. Workers hand
// work over through this queue; it runs in the order it was posted.
#pragma once

#include <functional>

namespace orv::gtk {

// Runs `job` later on the thread of the default main context (never inside
// this call, even from that thread). Safe from any thread.
void run_on_main(std::function<void()> job);

// True on the thread that runs the default main context.
bool on_main_thread();

}  // namespace orv::gtk
