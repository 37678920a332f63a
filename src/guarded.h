// A value behind a mutual-exclusion lock that remembers when a holder failed while
// holding it: once an exception has left a locked section, the value may be half
// changed, so every later attempt to lock is refused and the caller reports it.
#pragma once

#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace tw {

template <class T>
class Guarded {
 public:
  template <class... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}

  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  class Access {
   public:
    Access(Access&&) noexcept = default;
    Access& operator=(Access&&) = delete;
    ~Access() {
      if (owner_ && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
    }
    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

   private:
    friend class Guarded;
    Access(Guarded& owner, std::unique_lock<std::mutex> lock)
        : lock_(std::move(lock)), owner_(&owner), exceptions_(std::uncaught_exceptions()) {}

    std::unique_lock<std::mutex> lock_;
    Guarded* owner_;
    int exceptions_;
  };

  // Empty when the lock is poisoned.
  std::optional<Access> lock() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (poisoned_) return std::nullopt;
    return Access(*this, std::move(lock));
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  T value_;
};

}  // namespace tw
