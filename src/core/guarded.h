// A value behind a mutex that remembers when a holder failed half-way.
//
// When an exception leaves a scope while it holds the lock, the value may be half changed, so
// the guard marks itself poisoned and every later lock() answers `LockPoisoned` instead of the
// value. Callers turn that into their own message ("state poisoned", "cache poisoned", ...).
// Hold a lock only for one short piece of work: take, change, save, release.
#pragma once

#include <atomic>
#include <exception>
#include <expected>
#include <mutex>
#include <utility>

namespace tw {

struct LockPoisoned {};

template <class T>
class Guarded {
 public:
  class Lock {
   public:
    Lock(Lock&&) noexcept = default;
    Lock& operator=(Lock&&) = delete;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    ~Lock() {
      // More exceptions in flight than when the lock was taken: this holder is being unwound.
      if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_start_) {
        owner_->poisoned_.store(true);
      }
    }

    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

   private:
    friend class Guarded;
    explicit Lock(Guarded& owner)
        : owner_(&owner), lock_(owner.mutex_), exceptions_at_start_(std::uncaught_exceptions()) {}

    Guarded* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_start_;
  };

  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // Waits for the lock; a poisoned guard is released again at once and stays poisoned.
  std::expected<Lock, LockPoisoned> lock() {
    Lock held(*this);
    if (poisoned_.load()) return std::unexpected(LockPoisoned{});
    return held;
  }

  bool poisoned() const { return poisoned_.load(); }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_ = false;
  T value_{};
};

}  // namespace tw
