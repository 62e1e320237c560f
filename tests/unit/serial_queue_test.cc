/*
 * Tests SerialQueue, which runs pushed tasks on the pool that spawn also uses, while keeping the
 * tasks of one queue one at a time and in push order. Signal lets the test thread wait, with a
 * timeout, for a worker to reach a given point. The tests check order and overlap under load, that
 * a blocked queue holds up neither other queues nor the pool, and that a throwing task is reported
 * without stopping its queue.
 */
#include "serial_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "shell/async.h"

namespace shell {
namespace {

using namespace std::chrono_literals;

// A flag a test waits on, set from a worker.
class Signal {
 public:
  void set() {
    std::lock_guard lock(mutex_);
    set_ = true;
    changed_.notify_all();
  }
  // Returns false if the timeout passes first. The predicate also catches a set() that came before
  // the wait began, and it ignores spurious wakeups.
  bool wait(std::chrono::milliseconds timeout = 10s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return set_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = false;
};

TEST(SerialQueue, RunsItsTasksOneAtATimeInTheOrderTheyWerePushed) {
  constexpr int kTasks = 2000;
  SerialQueue queue;
  std::vector<int> order;  // written by the tasks only: they never overlap
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  Signal done;
  for (int i = 0; i < kTasks; ++i) {
    queue.push([&, i] {
      // fetch_add returns the count from before this task entered, so any non-zero value means
      // another task of the queue was still running.
      if (running.fetch_add(1) != 0) overlapped = true;
      order.push_back(i);
      if (i % 7 == 0) std::this_thread::yield();  // a window in which another worker could run the next
      running.fetch_sub(1);
      if (i == kTasks - 1) done.set();
    });
    // Other work on the pool meanwhile, taking workers as the queue's tasks do.
    if (i % 50 == 0) spawn([] { std::this_thread::sleep_for(1ms); });
  }
  // ASSERT ends the test on a timeout, so order is read only once the last task has run.
  ASSERT_TRUE(done.wait());
  EXPECT_FALSE(overlapped);
  ASSERT_EQ(order.size(), std::size_t{kTasks});
  for (int i = 0; i < kTasks; ++i) ASSERT_EQ(order[i], i);
}

TEST(SerialQueue, AQueueWaitingOnItsTaskHoldsUpNeitherOtherQueuesNorThePool) {
  SerialQueue held, other;
  Signal release, held_first_done, held_second_ran, other_ran, pool_ran;
  held.push([&] {
    release.wait();
    held_first_done.set();
  });
  held.push([&] { held_second_ran.set(); });
  other.push([&] { other_ran.set(); });
  spawn([&] { pool_ran.set(); });
  EXPECT_TRUE(other_ran.wait());
  EXPECT_TRUE(pool_ran.wait());
  // This short wait must time out: the second task may not start while the first is blocked on
  // release.
  EXPECT_FALSE(held_second_ran.wait(50ms)) << "the queue's second task waits for its first";
  release.set();
  EXPECT_TRUE(held_first_done.wait());
  EXPECT_TRUE(held_second_ran.wait());
}

TEST(SerialQueue, ATaskThatThrowsIsReportedAndTheNextOneRuns) {
  SerialQueue queue;
  Signal next_ran;
  // The failure report goes to stderr, so the capture starts before the throwing task is pushed,
  // and it is read only after the next task has run.
  testing::internal::CaptureStderr();
  queue.push([] { throw std::runtime_error("broken task"); });
  queue.push([&] { next_ran.set(); });
  EXPECT_TRUE(next_ran.wait());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("a worker task failed: broken task"), std::string::npos);
}

}  // namespace
}  // namespace shell
