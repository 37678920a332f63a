/*
 * Tests the shell runtime's thread helpers. on_main runs work inline when the caller is already on
 * the marked main thread. on_main_wait, called from a worker, blocks until the GLib main loop runs
 * the work, then returns its value. spawn, spawn_blocking and after run work away from that loop.
 */
#include "shell/runtime.h"

#include <gtest/gtest.h>
#include <glib.h>

#include <atomic>
#include <thread>

namespace {

// Runs the GLib loop on this (the "main") thread until `done` or a generous limit.
void pump_until(const std::atomic<bool>& done) {
  // Polls without blocking, so done is checked again after each iteration; the worker waits on
  // this loop and would never finish unless it is pumped.
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!done && std::chrono::steady_clock::now() < limit) g_main_context_iteration(nullptr, FALSE);
}

}  // namespace

TEST(Runtime, OnMainRunsInlineOnTheMainThreadAndPostsFromOthers) {
  // Must come first, because is_main_thread and on_main judge against the thread marked here.
  tw::shell::set_main_thread();
  bool inline_ran = false;
  tw::shell::on_main([&] { inline_ran = true; });
  EXPECT_TRUE(inline_ran);  // no loop turn needed: cannot deadlock

  std::atomic<bool> done{false};
  std::atomic<bool> on_main_thread{false};
  tw::shell::spawn([&] {
    int v = tw::shell::on_main_wait([&] {
      on_main_thread = tw::shell::is_main_thread();
      return 42;
    });
    EXPECT_EQ(v, 42);
    done = true;
  });
  pump_until(done);
  EXPECT_TRUE(done);
  EXPECT_TRUE(on_main_thread);
}

TEST(Runtime, PoolsAndTimersRunWork) {
  tw::shell::set_main_thread();
  std::atomic<int> count{0};
  for (int i = 0; i < 100; ++i) tw::shell::spawn([&] { ++count; });
  for (int i = 0; i < 100; ++i) tw::shell::spawn_blocking([&] { ++count; });
  std::atomic<bool> fired{false};
  tw::shell::after(std::chrono::milliseconds(10), [&] { fired = true; });
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // Sleeps rather than pumping the GLib loop, so all 200 tasks and the timer must run without this
  // thread's help.
  while ((count < 200 || !fired) && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(count, 200);
  EXPECT_TRUE(fired);
}
