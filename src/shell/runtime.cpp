#include "shell/runtime.h"

#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>
#include <glib.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace tw::shell {

namespace {

std::atomic<std::thread::id> main_thread_id{};

struct Pools {
  asio::thread_pool workers{std::max(1u, std::thread::hardware_concurrency())};
  // Dialog waits, child processes and transfers park a thread each; keep plenty.
  asio::thread_pool blocking{32};
  asio::io_context timers;
  asio::executor_work_guard<asio::io_context::executor_type> keep{timers.get_executor()};
  std::thread timer_thread{[this] { timers.run(); }};

  ~Pools() {
    keep.reset();
    timers.stop();
    if (timer_thread.joinable()) timer_thread.join();
    workers.stop();
    blocking.stop();
    workers.join();
    blocking.join();
  }
};

std::mutex pools_mutex;
Pools* pools_instance = nullptr;

Pools& pools() {
  std::lock_guard lock(pools_mutex);
  if (!pools_instance) pools_instance = new Pools();
  return *pools_instance;
}

gboolean run_posted(gpointer data) {
  auto* fn = static_cast<std::function<void()>*>(data);
  (*fn)();
  return G_SOURCE_REMOVE;
}

}  // namespace

void set_main_thread() {
  main_thread_id = std::this_thread::get_id();
}

bool is_main_thread() {
  return main_thread_id.load() == std::this_thread::get_id();
}

void on_main(std::function<void()> fn) {
  if (is_main_thread()) {
    fn();
    return;
  }
  // Always queued: g_main_context_invoke would run it right here on this thread whenever
  // the main context happens to be free.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(fn)),
                  [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void spawn(std::function<void()> fn) {
  asio::post(pools().workers, std::move(fn));
}

void spawn_blocking(std::function<void()> fn) {
  asio::post(pools().blocking, std::move(fn));
}

namespace {

void trim_heap() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace

void release_freed_memory_after(std::size_t bytes) {
  // Counted across answers, so that a burst of middling ones (the icons and saved reads of
  // a large workspace at start) is released as well as one big read; what a burst leaves
  // below the mark is released once answers have been quiet for a moment.
  constexpr std::size_t kLarge = 1u << 20, kWorthATrim = 64u << 10;
  static std::atomic<std::size_t> since_trim{0};
  static std::atomic<bool> quiet_trim_pending{false};
  if (since_trim.fetch_add(bytes) + bytes >= kLarge) {
    // On a worker: the caller is often the main thread, and a trim walks every heap.
    since_trim.store(0);
    spawn(trim_heap);
    return;
  }
  if (since_trim.load() >= kWorthATrim && !quiet_trim_pending.exchange(true)) {
    after(std::chrono::seconds(2), [] {
      quiet_trim_pending.store(false);
      if (since_trim.exchange(0) >= kWorthATrim) trim_heap();
    });
  }
}

asio::io_context& timer_context() {
  return pools().timers;
}

void after(std::chrono::milliseconds delay, std::function<void()> fn) {
  auto timer = std::make_shared<asio::steady_timer>(pools().timers, delay);
  timer->async_wait([timer, fn = std::move(fn)](const std::error_code& ec) {
    if (!ec) spawn(fn);
  });
}

void stop_runtime() {
  Pools* p;
  {
    std::lock_guard lock(pools_mutex);
    p = pools_instance;
    pools_instance = nullptr;
  }
  delete p;
}

}  // namespace tw::shell
