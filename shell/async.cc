#include "shell/async.h"

#include <glib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "serial_queue.h"

namespace shell {
namespace {

// A task that throws must not end the process: its Responder copies are released with it, so the
// page's call is still rejected ("... was not answered"), and the worker takes the next task.
void run_reporting(std::function<void()>& task) noexcept {
  try {
    task();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "a worker task failed: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "a worker task failed\n");
  }
}

// The worker pool lives until the process ends: it is never destroyed, because the process ends
// from inside the main loop while tasks may still run (a download nobody waits for).
class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads) {
    for (unsigned i = 0; i < threads; ++i) {
      std::thread([this] { work(); }).detach();
    }
  }

  void push(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !tasks_.empty(); });
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      run_reporting(task);
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
};

// Calls for the main thread, run in order by one idle source at a time.
struct MainQueue {
  std::mutex mutex;
  std::deque<std::function<void()>> calls;
  bool scheduled = false;
};

MainQueue& main_queue() {
  static auto* queue = new MainQueue;  // never destroyed: see WorkerPool
  return *queue;
}

gboolean drain_main_queue(gpointer) {
  auto& queue = main_queue();
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(queue.mutex);
    batch.swap(queue.calls);
    queue.scheduled = false;
  }
  for (auto& fn : batch) fn();
  return G_SOURCE_REMOVE;
}

std::thread::id& main_thread_id() {
  static std::thread::id id = std::this_thread::get_id();
  return id;
}

}  // namespace

void spawn(std::function<void()> task) {
  // Enough threads that a few slow downloads never hold up a quick task.
  static auto* pool = new WorkerPool(std::max(4u, std::thread::hardware_concurrency()));
  pool->push(std::move(task));
}

struct SerialQueue::State {
  std::mutex mutex;
  std::deque<std::function<void()>> tasks;
  bool draining = false;  // a pool task is running the queue's tasks
};

SerialQueue::SerialQueue() : state_(std::make_shared<State>()) {}

void SerialQueue::push(std::function<void()> task) {
  {
    std::lock_guard lock(state_->mutex);
    state_->tasks.push_back(std::move(task));
    if (state_->draining) return;
    state_->draining = true;
  }
  // One pool task at a time runs the queue, in order, until it finds it empty.
  spawn([state = state_] {
    for (;;) {
      std::function<void()> next;
      {
        std::lock_guard lock(state->mutex);
        if (state->tasks.empty()) {
          state->draining = false;
          return;
        }
        next = std::move(state->tasks.front());
        state->tasks.pop_front();
      }
      run_reporting(next);
    }
  });
}

void run_on_main(std::function<void()> fn) {
  auto& queue = main_queue();
  bool schedule = false;
  {
    std::lock_guard lock(queue.mutex);
    queue.calls.push_back(std::move(fn));
    schedule = !queue.scheduled;
    queue.scheduled = true;
  }
  if (schedule) g_idle_add_full(G_PRIORITY_DEFAULT, drain_main_queue, nullptr, nullptr);
}

bool on_main_thread() { return std::this_thread::get_id() == main_thread_id(); }

namespace detail {
// Called by the builder on the thread that will run the main loop.
void mark_main_thread() { main_thread_id() = std::this_thread::get_id(); }
}  // namespace detail

}  // namespace shell
