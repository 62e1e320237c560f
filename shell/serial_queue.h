// Work that must not overlap and must keep its order, on the worker pool: the tasks of one queue
// run one after another in the order they were pushed, beside whatever else the pool runs.
#pragma once

#include <functional>
#include <memory>

namespace shell {

class SerialQueue {
 public:
  SerialQueue();

  // Callable from any thread. A task that throws is reported as any pool task is, and the next
  // one still runs.
  void push(std::function<void()> task);

 private:
  struct State;
  // Shared with the pool task that runs the queue, which may outlive the queue.
  std::shared_ptr<State> state_;
};

}  // namespace shell
