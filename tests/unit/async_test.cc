// The async worker pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "shell/async.h"
#include "shell/command.h"

namespace shell {
namespace {

TEST(Spawn, ATaskThatThrowsIsRejectedAndThePoolRunsOn) {
  // Shared with the tasks, which may outlive a test that failed waiting for them.
  struct Record {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Answer> answers;
  };
  auto record = std::make_shared<Record>();
  // More throwing tasks than the pool has threads: a worker that died with its task would leave
  // the last ones unrun.
  const unsigned tasks = 2 * std::max(4u, std::thread::hardware_concurrency()) + 1;
  for (unsigned i = 0; i < tasks; ++i) {
    Responder responder(std::make_shared<detail::ResponderState>("download_https_file", [record](Answer a) {
      std::lock_guard lock(record->mutex);
      record->answers.push_back(std::move(a));
      record->changed.notify_all();
    }));
    spawn([responder] { throw std::runtime_error("disk on fire"); });
  }
  std::unique_lock lock(record->mutex);
  ASSERT_TRUE(record->changed.wait_for(lock, std::chrono::seconds(10), [&] { return record->answers.size() == tasks; }))
      << record->answers.size() << " of " << tasks << " answered";
  for (const Answer& answer : record->answers) {
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, "Command download_https_file was not answered");
  }
}

}  // namespace
}  // namespace shell
