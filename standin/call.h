// What a method handler gets and gives back: the request, a way to report progress and
// to notice cancellation, and either a result or a JSON-RPC error.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace standin {

using nlohmann::json;

// JSON-RPC error codes this tool answers with.
namespace rpc_code {
inline constexpr std::int64_t parse_error = -32700;
inline constexpr std::int64_t invalid_request = -32600;
inline constexpr std::int64_t method_not_found = -32601;
inline constexpr std::int64_t invalid_params = -32602;
inline constexpr std::int64_t internal_error = -32603;
inline constexpr std::int64_t request_cancelled = -32800;
inline constexpr std::int64_t session = -32000;  // no handshake yet, or a second one
inline constexpr std::int64_t confirm_refused = -32001;
inline constexpr std::int64_t not_answered = -32002;  // in the catalogue, not answered here yet
inline constexpr std::int64_t fault = -32010;         // scripted by TIDEWARDEN_STANDIN_FAULT
}  // namespace rpc_code

struct RpcError {
  std::int64_t code = rpc_code::internal_error;
  std::string message;
  json data = nullptr;
};

using Outcome = std::expected<json, RpcError>;

inline std::unexpected<RpcError> rpc_error(std::int64_t code, std::string message, json data = nullptr) {
  return std::unexpected(RpcError{code, std::move(message), std::move(data)});
}

// A text argument of a request: a whole number stands for its digits, anything else for "".
inline std::string arg_text(const json& args, const char* name) {
  const auto it = args.find(name);
  if (it == args.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<long long>());
  return {};
}

inline std::unexpected<RpcError> cancelled_error() {
  return rpc_error(rpc_code::request_cancelled, "request cancelled");
}

// Set once by "$/cancelRequest"; waiters wake up. Released when input ends, which wakes
// waiters too: nobody is left to cancel them.
class CancelFlag {
 public:
  void cancel() {
    {
      std::lock_guard lock(mutex_);
      cancelled_ = true;
    }
    changed_.notify_all();
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }
  bool is_set() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
  }
  // Until cancelled or released, or the time is up; true when it was cancelled.
  bool wait_for(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return cancelled_ || released_; });
    return cancelled_;
  }
  // Until cancelled or released.
  void wait() const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return cancelled_ || released_; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool cancelled_ = false;
  bool released_ = false;
};

class Session;

struct Call {
  json id;
  std::string method;
  json params;  // always an object
  Session& session;
  std::shared_ptr<CancelFlag> cancel;
  // Sends a "progress" notification; requestId is added by the server.
  std::function<void(json)> notify;

  bool cancelled() const { return cancel->is_set(); }
  void line(const std::string& text) const { notify(json{{"line", text}}); }
  void step(int n, int total, const std::string& text) const {
    notify(json{{"line", text}, {"n", n}, {"total", total}});
  }
  const json& args() const {
    static const json empty = json::object();
    const auto it = params.find("args");
    return it != params.end() && it->is_object() ? *it : empty;
  }
};

using Handler = Outcome (*)(Call&);

}  // namespace standin
