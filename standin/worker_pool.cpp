#include "worker_pool.h"

#include <thread>

namespace standin {

void WorkerPool::submit(std::function<void()> job) {
  bool start_thread = false;
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    // Each idle worker takes one job; beyond that every job gets a new thread.
    start_thread = static_cast<int>(jobs_.size()) > idle_;
  }
  if (start_thread) {
    std::thread([this] { work(); }).detach();
  } else {
    wake_.notify_one();
  }
}

void WorkerPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [&] { return !jobs_.empty(); });
    --idle_;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace standin
