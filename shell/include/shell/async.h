// The shell's two threads of work: the main thread (the GTK main loop) and the async worker pool.
#pragma once

#include <functional>

namespace shell {

// Runs `task` on the async worker pool, detached: nobody waits for it or cancels it. The pool is
// created on first use and its threads are never the main thread. Callable from any thread.
void spawn(std::function<void()> task);

// Runs `fn` on the main thread soon, in the order of the calls. Callable from any thread, also
// before the main loop runs (it then runs once the loop starts).
void run_on_main(std::function<void()> fn);

// True on the thread that runs (or will run) the main loop: the thread that first used the shell.
bool on_main_thread();

}  // namespace shell
