// The asynchronous runtime: a worker pool for tasks, a blocking pool for work that
// waits (dialogs, child processes, transfers), timers, and marshalling onto the GTK
// main thread. Other threads never touch GTK or WebKit: they post work with `on_main`.
#pragma once

#include <asio/io_context.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace tw::shell {

// Records the calling thread as the main thread; called once before the loop runs.
void set_main_thread();
bool is_main_thread();

// Runs `fn` on the main thread: inline when already there, so it cannot deadlock.
void on_main(std::function<void()> fn);

// Runs `fn` on the main thread and waits for its result (inline on the main thread).
template <class F>
auto on_main_wait(F fn) -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  if (is_main_thread()) return fn();
  auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
  auto result = task->get_future();
  on_main([task] { (*task)(); });
  return result.get();
}

// Worker pool (one thread per core), started on first use.
void spawn(std::function<void()> fn);
// Blocking pool, for work that mostly waits.
void spawn_blocking(std::function<void()> fn);
// Runs `fn` on a worker after `delay`.
void after(std::chrono::milliseconds delay, std::function<void()> fn);
// After `bytes` of data were freed: once that adds up to a large amount (a big read's answer,
// or many answers at start), hands the heap's free pages back to the system. The C library keeps freed memory for reuse, and a
// parsed answer is a great many small blocks, so without this one large read would stay in
// the program's memory after it is long gone.
void release_freed_memory_after(std::size_t bytes);
// The timer context, for code that needs its own asio timers.
asio::io_context& timer_context();

// Stops the pools (at exit); pending work is dropped.
void stop_runtime();

}  // namespace tw::shell
