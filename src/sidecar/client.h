// The sidecar: the `tidewarden` command-line tool run as a child process and spoken to in
// JSON-RPC 2.0, one JSON object per line, over its standard input and output.
//
// Every call here that talks to the child blocks the calling thread until the answer:
// call them from worker or blocking threads, never from the GTK main thread.
#pragma once

#include "commands/error.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

using SessionSecret = std::array<std::uint8_t, 32>;

// Where log lines go: level ("error", "warn", "info") and message, for host.log.
using SidecarLogFn = std::function<void(std::string_view level, std::string_view message)>;
// Where host events go: the event name and its payload, for the window `main`.
using SidecarEmitFn = std::function<void(std::string_view event, const nlohmann::ordered_json& payload)>;

inline constexpr std::string_view kSidecarProtocol = "tidewarden-desktop/1";
inline constexpr std::string_view kSidecarStopped = "the tidewarden sidecar stopped";

struct SidecarOptions {
  // The program's own executable; the sidecar is the file `tidewarden` beside it.
  std::function<std::expected<std::filesystem::path, std::string>()> current_exe;
  // The data folder, for the tool paths given to the child; none when it is unknown.
  std::optional<std::filesystem::path> data_dir;
  std::string client_version = TIDEWARDEN_VERSION;
  // How long the handshake may take, counted from the moment its request is built.
  std::chrono::milliseconds handshake_limit = std::chrono::seconds(20);
  // Requests sent without a job cannot be cancelled from the page, so they get a generous
  // limit instead of none; requests with a job wait as long as the sidecar works.
  std::chrono::milliseconds jobless_limit = std::chrono::minutes(10);
  SidecarLogFn log;
  SidecarEmitFn emit;
#ifdef TIDEWARDEN_TEST_HOOKS
  // Runs once the child is spawned, before the handshake limit starts counting, so a test
  // can wait for a slow fake to be ready and still use a short limit.
  std::function<void(int pid)> after_spawn;
#endif
};

// The program's own executable as found through /proc/self/exe.
SidecarOptions default_sidecar_options();

// One entry of the sidecar's method catalogue.
struct MethodInfo {
  std::string method;
  std::string title;
  std::string description;
  std::string kind;
  bool network = true;
  bool destructive = true;
  bool json = false;

  bool operator==(const MethodInfo&) const = default;
};

struct SidecarChannel;  // shared with the output reader
struct SidecarChild;    // shared with the output reader

// The handle of one running sidecar process. Shared: holders may keep using it after the
// slot has been emptied or refilled. Letting go of the last reference closes the child's
// standard input; it does not kill the child.
class Sidecar {
 public:
  Sidecar(std::shared_ptr<SidecarChannel> channel, std::shared_ptr<SidecarChild> child, SessionSecret secret,
          std::chrono::milliseconds jobless_limit);
  ~Sidecar();
  Sidecar(const Sidecar&) = delete;
  Sidecar& operator=(const Sidecar&) = delete;

  const std::string& version() const { return version_; }
  const std::string& protocol() const { return protocol_; }
  const std::vector<MethodInfo>& methods() const { return methods_; }
  // The session secret handed over in the handshake; it also keys the confirm tokens.
  const SessionSecret& secret() const { return secret_; }
  bool running() const;

 private:
  friend struct SidecarAccess;

  std::string version_;
  std::string protocol_;
  std::vector<MethodInfo> methods_;
  std::shared_ptr<SidecarChannel> channel_;
  std::shared_ptr<SidecarChild> child_;
  SessionSecret secret_;
  std::chrono::milliseconds jobless_limit_;
  std::atomic<std::uint64_t> next_id_{1};
};

// The application state's sidecar slot: the running sidecar or nothing, behind a lock that
// a start holds across spawn and handshake. Waiting for it blocks the calling thread; the
// main thread may only use try_lock.
class SidecarSlot {
 public:
  explicit SidecarSlot(SidecarOptions options);
  SidecarSlot(const SidecarSlot&) = delete;
  SidecarSlot& operator=(const SidecarSlot&) = delete;

  class Lease {
   public:
    Lease(Lease&& other) noexcept : slot_(std::exchange(other.slot_, nullptr)) {}
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    std::shared_ptr<Sidecar>& handle() const { return slot_->handle_; }

   private:
    friend class SidecarSlot;
    explicit Lease(SidecarSlot* slot) : slot_(slot) {}
    SidecarSlot* slot_;
  };

  Lease lock();                     // waits while another holder has it
  std::optional<Lease> try_lock();  // never waits

  const SidecarOptions& options() const { return options_; }

 private:
  SidecarOptions options_;
  std::mutex mutex_;
  std::condition_variable free_;
  bool busy_ = false;
  std::shared_ptr<Sidecar> handle_;
};

// Returns the running sidecar, starting and greeting a new one when there is none.
std::expected<std::shared_ptr<Sidecar>, CommandError> ensure_sidecar(SidecarSlot& slot);

// Sends one request and waits for its answer's `result`. With a job there is no time limit
// (the page can cancel it); without one, the options' jobless limit applies.
std::expected<nlohmann::json, CommandError> sidecar_request(
    Sidecar& sidecar, std::string_view method, const nlohmann::json& params,
    std::optional<std::string_view> job = std::nullopt);

// The same with an explicit deadline (none: wait without limit). When the deadline passes
// the request is abandoned and the sidecar is asked to cancel it.
std::expected<nlohmann::json, CommandError> sidecar_request_until(
    Sidecar& sidecar, std::string_view method, const nlohmann::json& params,
    std::optional<std::string_view> job, std::optional<std::chrono::steady_clock::time_point> deadline);

// Sends a cancel notification for every outstanding request of the job; returns how many
// request ids matched. The cancelled requests still end through their own answers.
std::size_t cancel_sidecar_job(Sidecar& sidecar, std::string_view job);

// Clears `running`, kills the child's process group and waits until the child has ended.
// Never fails.
void stop_sidecar(Sidecar& sidecar);

// For tool installs and updates: takes the sidecar out of the slot (waiting for the slot)
// and stops it, so the next start picks up the new tools.
void take_and_stop_sidecar(SidecarSlot& slot);

// For the exit handler: the same, but only when the slot is free at this moment.
void stop_sidecar_at_exit(SidecarSlot& slot);

// Emits `sidecar-progress` with {params, job} in that order; `job` is left out when absent.
void emit_sidecar_progress(const SidecarEmitFn& emit, nlohmann::ordered_json params,
                           std::optional<std::string_view> job);

// 32 bytes from the system's secure random source, or its error text.
std::expected<SessionSecret, std::string> new_session_secret();

// The catalogue entries of the handshake answer's `methods` array, read leniently.
std::vector<MethodInfo> parse_method_catalogue(const nlohmann::json& methods);

}  // namespace tw
