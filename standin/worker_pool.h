// Runs each request on a thread of its own, reusing idle threads: a request that waits
// (held, or slow) never keeps another from being answered.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace standin {

class WorkerPool {
 public:
  void submit(std::function<void()> job);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  int idle_ = 0;
};

}  // namespace standin
