/*
 * Starts the tidewarden sidecar child, sends it JSON-RPC requests one line each on its stdin, and
 * stops it. SidecarAccess::start spawns the child in its own process group, hands its stdout and
 * stderr to a detached thread running run_sidecar_io, and completes a session.hello handshake
 * carrying a random secret before returning the Sidecar. Each request registers a promise under
 * its id in the shared channel's pending map, writes its line, then waits on the matching future.
 * SidecarSlot hands out one lease at a time, so starting, reusing and stopping the slot's sidecar
 * are serialised. starting_group lets the exit path kill a child whose start still holds the slot.
 */
#include "sidecar/client.h"

#include "core/child_process.h"
#include "app/entry.h"
#include "core/hex.h"
#include "sidecar/io.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace tw {

namespace {
// The process group of a sidecar whose start (spawn and handshake) is under way.
std::atomic<pid_t> starting_group{0};
}  // namespace


namespace {

// Replaces the empty message that request gives for a passed deadline during the handshake.
const char* const kHelloTimeout = "the tidewarden sidecar did not answer session.hello";

// Does nothing when no log callback is set.
void log_line(const SidecarOptions& options, std::string_view level, std::string_view message) {
  if (!options.log) return;
  try {
    options.log(level, message);
  } catch (...) {
    // Logging never fails the caller.
  }
}

// {"id":…,"jsonrpc":"2.0","method":…,"params":…}: compact, members in byte order.
std::string request_line(std::uint64_t id, std::string_view method, const nlohmann::json& params) {
  std::string line;
  line.reserve(128);
  // For id 7, method "session.hello" and params {} this yields
  // {"id":7,"jsonrpc":"2.0","method":"session.hello","params":{}} and a newline; the method goes
  // through json dump so quotes in it are escaped.
  line += "{\"id\":";
  line += std::to_string(id);
  line += ",\"jsonrpc\":\"2.0\",\"method\":";
  line += nlohmann::json(method).dump();
  line += ",\"params\":";
  line += params.dump();
  line += "}\n";
  return line;
}

std::string cancel_line(std::uint64_t id) {
  // A notification with no id of its own, so no answer comes back; the cancelled request's id
  // travels in params.
  return "{\"jsonrpc\":\"2.0\",\"method\":\"$/cancelRequest\",\"params\":{\"id\":" + std::to_string(id) +
         "}}\n";
}

// The tool folders of the data folder that the child is told about.
std::vector<std::pair<std::string, std::string>> tool_environment(
    const std::optional<std::filesystem::path>& data) {
  std::vector<std::pair<std::string, std::string>> env;
  // Without a data folder the child gets no tool variables.
  if (!data) return env;
  // The error_code overloads make a missing or unreadable path count as absent instead of
  // throwing.
  std::error_code ec;
  auto bin = *data / "tools" / "bin";
  if (std::filesystem::is_directory(bin, ec))
    env.emplace_back("TIDEWARDEN_TOOL_PATH", lossy_utf8(bin.string()));
  auto chrome = *data / "tools" / "chrome" / "chrome";
  if (std::filesystem::is_regular_file(chrome, ec))
    env.emplace_back("TIDEWARDEN_CHROME", lossy_utf8(chrome.string()));
  return env;
}

// Gives an empty string when the member is missing or not a string.
std::string text_member(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool flag_member(const nlohmann::json& object, const char* name, bool fallback) {
  auto it = object.find(name);
  // Gives the fallback when the member is missing or not a boolean.
  return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// Kills the child's process group (unless it was stopped or reaped already) and waits
// until the child has ended.
void stop_child(SidecarChild& child) {
  // taken makes this run once: a second call returns here. Closing stdin comes before the kill.
  auto io = child.io.lock();
  if (!io || (*io)->taken) return;
  (*io)->taken = true;
  (*io)->stdin_fd.reset();
  if ((*io)->reaped) return;
  ::kill(-child.pid, SIGKILL);
  // The pidfd becomes readable once the child has ended; the poll is retried on EINTR.
  pollfd p{child.pidfd.get(), POLLIN, 0};
  while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

// A failure of a start, and whether its message already is the log line.
struct StartFailure {
  CommandError error;
  // True for spawn failures, whose message already starts with "sidecar did not start:", so
  // ensure_sidecar logs it unchanged.
  bool message_is_log_line = false;
};

}  // namespace

struct SidecarAccess {
  // One request; `timed_out` tells a passed deadline from the other failures.
  static RpcOutcome request(Sidecar& sidecar, std::uint64_t id, std::string_view method,
                            const nlohmann::json& params, std::optional<std::string_view> job,
                            std::optional<std::chrono::steady_clock::time_point> deadline, bool& timed_out) {
    SidecarChannel& channel = *sidecar.channel_;
    // Recording the job lets cancel_sidecar_job find this id; ForgetJob erases it again on every
    // return path.
    if (job) {
      if (auto jobs = channel.jobs.lock()) (*jobs)->emplace(id, std::string(*job));
    }
    struct ForgetJob {
      SidecarChannel& channel;
      std::uint64_t id;
      bool active;
      ~ForgetJob() {
        if (!active) return;
        if (auto jobs = channel.jobs.lock()) (*jobs)->erase(id);
      }
    } forget{channel, id, job.has_value()};

    // Counts in-flight requests whose params carry confirmToken so take_and_stop_sidecar can let
    // them finish; the counter is raised before the running check, and the destructor lowers it
    // and wakes waiters on every exit.
    struct ConfirmedWrite {
      SidecarChannel& channel;
      bool active;
      ConfirmedWrite(SidecarChannel& c, bool a) : channel(c), active(a) {
        if (!active) return;
        std::lock_guard lock(channel.confirmed_mutex);
        ++channel.confirmed;
      }
      ~ConfirmedWrite() {
        if (!active) return;
        {
          std::lock_guard lock(channel.confirmed_mutex);
          --channel.confirmed;
        }
        channel.confirmed_idle.notify_all();
      }
    } confirmed{channel, params.is_object() && params.contains("confirmToken")};

    if (!channel.running.load()) return std::unexpected(error_from_message(kSidecarStopped));

    std::future<RpcOutcome> answer;
    {
      // The slot is registered before the line is written, so an answer that arrives right after
      // the write already finds its promise.
      auto pending = channel.pending.lock();
      if (!pending) return std::unexpected(error_from_message("sidecar state poisoned"));
      std::promise<RpcOutcome> slot;
      answer = slot.get_future();
      (*pending)->emplace(id, std::move(slot));
    }

    std::string line;
    try {
      // nlohmann's dump throws by default on strings that are not valid UTF-8; that becomes the
      // request's error.
      line = request_line(id, method, params);
    } catch (const std::exception& e) {
      return std::unexpected(error_from_message(e.what()));
    }
    {
      auto io = sidecar.child_->io.lock();
      if (!io) return std::unexpected(error_from_message("sidecar state poisoned"));
      // taken means stop_child has already run and closed stdin.
      if ((*io)->taken) return std::unexpected(error_from_message(kSidecarStopped));
      if (auto written = write_all((*io)->stdin_fd.get(), line); !written) {
        return std::unexpected(error_from_message("sidecar write: " + written.error()));
      }
    }

    // Without a deadline this waits until the promise is settled.
    if (deadline && answer.wait_until(*deadline) == std::future_status::timeout) {
      timed_out = true;
      // The empty message is replaced by the caller, which checks timed_out.
      return std::unexpected(error_from_message(""));
    }
    try {
      return answer.get();
    } catch (const std::future_error&) {
      // A promise destroyed without a value (its pending entry dropped) is reported as a stopped
      // sidecar.
      return std::unexpected(error_from_message(kSidecarStopped));
    }
  }

  // fetch_add keeps ids distinct even when several threads send at once.
  static std::uint64_t next_id(Sidecar& sidecar) { return sidecar.next_id_.fetch_add(1); }
  static std::chrono::milliseconds jobless_limit(const Sidecar& sidecar) { return sidecar.jobless_limit_; }

  // Writes a cancel notification for one request; every failure is ignored.
  static void send_cancel(Sidecar& sidecar, std::uint64_t id) {
    std::string line = cancel_line(id);
    auto io = sidecar.child_->io.lock();
    if (!io || (*io)->taken) return;
    (void)write_all((*io)->stdin_fd.get(), line);
  }

  static void forget_pending(Sidecar& sidecar, std::uint64_t id) {
    if (auto pending = sidecar.channel_->pending.lock()) (*pending)->erase(id);
  }

  // One job may own several requests, so every matching id is collected.
  static std::vector<std::uint64_t> requests_of_job(Sidecar& sidecar, std::string_view job) {
    std::vector<std::uint64_t> ids;
    auto jobs = sidecar.channel_->jobs.lock();
    if (!jobs) return ids;
    for (const auto& [id, name] : **jobs) {
      if (name == job) ids.push_back(id);
    }
    return ids;
  }

  static void wait_for_confirmed_writes(Sidecar& sidecar) {
    SidecarChannel& channel = *sidecar.channel_;
    std::unique_lock lock(channel.confirmed_mutex);
    // Also stops waiting once the channel is no longer running.
    channel.confirmed_idle.wait(lock, [&] { return channel.confirmed == 0 || !channel.running.load(); });
  }

  static void stop(Sidecar& sidecar) {
    // Clearing running first makes new requests fail their running check.
    sidecar.channel_->running.store(false);
    stop_child(*sidecar.child_);
  }

  static std::expected<std::shared_ptr<Sidecar>, StartFailure> start(const SidecarOptions& options);
};

std::expected<std::shared_ptr<Sidecar>, StartFailure> SidecarAccess::start(const SidecarOptions& options) {
  auto fail = [](std::string message) {
    return std::unexpected(StartFailure{error_from_message(message), false});
  };

  auto env = tool_environment(options.data_dir);

  // The current_exe option lets a caller supply the path; otherwise current_executable is used.
  auto exe = options.current_exe ? options.current_exe() : current_executable();
  if (!exe) {
    return fail("sidecar missing: " + exe.error() +
                " (build the `tidewarden` target; the tool must sit next to tidewarden-desktop)");
  }

  SpawnRequest spawn_request;
  spawn_request.program = exe->parent_path() / "tidewarden";
  spawn_request.args = {"serve", "--stdio"};
  spawn_request.env = std::move(env);
  // Its own group lets kill(-pid) reach anything the child started too.
  spawn_request.own_process_group = true;
  auto spawned = spawn_with_pipes(spawn_request);
  if (!spawned) {
    return std::unexpected(
        StartFailure{error_from_message("sidecar did not start: " + spawned.error()), true});
  }

  // Published so stop_sidecar_at_exit can kill it while this start holds the slot; ensure_sidecar
  // resets it to 0 once start returns.
  starting_group.store(spawned->pid);
  auto channel = std::make_shared<SidecarChannel>();
  auto child = std::make_shared<SidecarChild>();
  child->pid = spawned->pid;
  (*child->io.lock())->stdin_fd = std::move(spawned->stdin_fd);
  // stop_child waits on this pidfd for the child's end.
  child->pidfd.reset(static_cast<int>(::syscall(SYS_pidfd_open, spawned->pid, 0)));
  auto abandon = [&](std::string message) {
    // Without a reader nobody would reap the child: end and reap it here.
    ::kill(-child->pid, SIGKILL);
    while (::waitpid(child->pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(StartFailure{error_from_message("sidecar did not start: " + message), true});
  };
  // abandon reaps with waitpid because the reader thread has not been started on these paths.
  if (!child->pidfd) return abandon(std::strerror(errno));
  try {
    std::thread(run_sidecar_io, channel, child, std::move(spawned->stdout_fd), std::move(spawned->stderr_fd),
                options.log, options.emit)
        .detach();
  } catch (const std::system_error& e) {
    return abandon(e.what());
  }

  // From here on the reader thread owns the child, so failures go through stop_child.
  auto secret = new_session_secret();
  if (!secret) {
    channel->running.store(false);
    stop_child(*child);
    return fail(secret.error());
  }

  auto sidecar = std::make_shared<Sidecar>(channel, child, *secret, options.jobless_limit);
  nlohmann::json hello_params = {
      {"client", {{"name", "tidewarden-desktop"}, {"version", options.client_version}}},
      {"secret", to_lower_hex(*secret)},
  };
  bool timed_out = false;
#ifdef TIDEWARDEN_TEST_HOOKS
  if (options.after_spawn) options.after_spawn(child->pid);
#endif
  // handshake_limit bounds session.hello; the hello request carries no job.
  auto deadline = std::chrono::steady_clock::now() + options.handshake_limit;
  auto hello =
      request(*sidecar, next_id(*sidecar), "session.hello", hello_params, std::nullopt, deadline, timed_out);
  if (!hello) {
    // A child that would not greet us is of no use: end it with its group.
    stop(*sidecar);
    if (timed_out) return fail(kHelloTimeout);
    return std::unexpected(StartFailure{hello.error(), false});
  }

  // protocol and version stay empty when missing, so an answer without a protocol fails the check
  // below as ''.
  const nlohmann::json& result = *hello;
  if (result.is_object()) {
    sidecar->protocol_ = text_member(result, "protocol");
    if (auto server = result.find("server"); server != result.end() && server->is_object()) {
      sidecar->version_ = text_member(*server, "version");
    }
  }
  if (sidecar->protocol_ != kSidecarProtocol) {
    stop(*sidecar);
    return fail("unsupported sidecar protocol '" + sidecar->protocol_ + "'");
  }
  // Without a methods array the catalogue stays empty.
  if (result.is_object()) {
    if (auto methods = result.find("methods"); methods != result.end() && methods->is_array()) {
      sidecar->methods_ = parse_method_catalogue(*methods);
    }
  }
  return sidecar;
}

SidecarOptions default_sidecar_options() {
  SidecarOptions options;
  options.current_exe = current_executable;
  return options;
}

Sidecar::Sidecar(std::shared_ptr<SidecarChannel> channel, std::shared_ptr<SidecarChild> child,
                 SessionSecret secret, std::chrono::milliseconds jobless_limit)
    : channel_(std::move(channel)),
      child_(std::move(child)),
      secret_(secret),
      jobless_limit_(jobless_limit) {}

// Only closes the child's stdin; it does not kill the child.
Sidecar::~Sidecar() {
  if (auto io = child_->io.lock()) (*io)->stdin_fd.reset();
}

bool Sidecar::running() const { return channel_->running.load(); }

SidecarSlot::SidecarSlot(SidecarOptions options) : options_(std::move(options)) {}

// A lease without a slot releases nothing; otherwise busy is cleared and one waiter is woken.
SidecarSlot::Lease::~Lease() {
  if (!slot_) return;
  {
    std::lock_guard<std::mutex> lock(slot_->mutex_);
    slot_->busy_ = false;
  }
  slot_->free_.notify_one();
}

SidecarSlot::Lease SidecarSlot::lock() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Blocks until no other lease is held.
  free_.wait(lock, [this] { return !busy_; });
  busy_ = true;
  return Lease(this);
}

std::optional<SidecarSlot::Lease> SidecarSlot::try_lock() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Never blocks: a held slot gives nothing.
  if (busy_) return std::nullopt;
  busy_ = true;
  return Lease(this);
}

std::expected<std::shared_ptr<Sidecar>, CommandError> ensure_sidecar(SidecarSlot& slot) {
  auto lease = slot.lock();
  // A running sidecar is reused; the lease is held through any start, so concurrent callers wait
  // and then reuse its result.
  if (lease.handle() && lease.handle()->running()) return lease.handle();

  const SidecarOptions& options = slot.options();
  auto started = SidecarAccess::start(options);
  starting_group.store(0);
  if (!started) {
    const StartFailure& failure = started.error();
    log_line(options, "error",
             failure.message_is_log_line ? failure.error.message
                                         : "sidecar did not start: " + failure.error.message);
    return std::unexpected(failure.error);
  }
  std::shared_ptr<Sidecar>& sidecar = *started;
  log_line(options, "info",
           "sidecar started: tidewarden " + sidecar->version() + " (" + sidecar->protocol() + ")");
  lease.handle() = sidecar;
  return sidecar;
}

std::expected<nlohmann::json, CommandError> sidecar_request(Sidecar& sidecar, std::string_view method,
                                                            const nlohmann::json& params,
                                                            std::optional<std::string_view> job) {
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // Requests without a job get the jobless limit; job requests wait with no deadline and rely on
  // cancel_sidecar_job.
  if (!job) deadline = std::chrono::steady_clock::now() + SidecarAccess::jobless_limit(sidecar);
  return sidecar_request_until(sidecar, method, params, job, deadline);
}

std::expected<nlohmann::json, CommandError> sidecar_request_until(
    Sidecar& sidecar, std::string_view method, const nlohmann::json& params,
    std::optional<std::string_view> job, std::optional<std::chrono::steady_clock::time_point> deadline) {
  bool timed_out = false;
  std::uint64_t id = SidecarAccess::next_id(sidecar);
  auto outcome = SidecarAccess::request(sidecar, id, method, params, job, deadline, timed_out);
  if (timed_out) {
    // Dropping the pending entry first means a late answer finds no slot; the cancel then tells
    // the child to stop the work.
    SidecarAccess::forget_pending(sidecar, id);
    SidecarAccess::send_cancel(sidecar, id);
    return std::unexpected(
        error_from_message("the tidewarden sidecar did not answer " + std::string(method) + " in time"));
  }
  return outcome;
}

std::size_t cancel_sidecar_job(Sidecar& sidecar, std::string_view job) {
  auto ids = SidecarAccess::requests_of_job(sidecar, job);
  // Returns how many cancels were attempted; the requests stay pending until the child answers
  // them.
  for (std::uint64_t id : ids) SidecarAccess::send_cancel(sidecar, id);
  return ids.size();
}

void stop_sidecar(Sidecar& sidecar) { SidecarAccess::stop(sidecar); }

void take_and_stop_sidecar(SidecarSlot& slot) {
  // Holding the slot keeps new requests from starting on it; confirmed writes already sent
  // are allowed to answer first.
  auto lease = slot.lock();
  std::shared_ptr<Sidecar> sidecar = std::move(lease.handle());
  if (!sidecar) return;
  SidecarAccess::wait_for_confirmed_writes(*sidecar);
  stop_sidecar(*sidecar);
}

void stop_sidecar_at_exit(SidecarSlot& slot) {
  // try_lock keeps exit from blocking behind a start in progress.
  auto lease = slot.try_lock();
  if (!lease) {
    // A start is under way and holds the slot: never wait for it, but do not leave its
    // child running after the program has gone.
    if (pid_t group = starting_group.exchange(0); group > 1) ::kill(-group, SIGKILL);
    return;
  }
  std::shared_ptr<Sidecar> sidecar = std::move(lease->handle());
  if (sidecar) stop_sidecar(*sidecar);
}

void emit_sidecar_progress(const SidecarEmitFn& emit, nlohmann::ordered_json params,
                           std::optional<std::string_view> job) {
  if (!emit) return;
  // ordered_json keeps params before job in the payload.
  nlohmann::ordered_json payload = nlohmann::ordered_json::object();
  payload["params"] = std::move(params);
  if (job) payload["job"] = std::string(*job);
  try {
    emit("sidecar-progress", payload);
  } catch (...) {
    // Events are best effort.
  }
}

std::expected<SessionSecret, std::string> new_session_secret() {
  SessionSecret secret{};
  // On failure the text of OpenSSL's oldest queued error is returned.
  if (RAND_bytes(secret.data(), static_cast<int>(secret.size())) != 1) {
    char text[256];
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    return std::unexpected(std::string(text));
  }
  return secret;
}

std::vector<MethodInfo> parse_method_catalogue(const nlohmann::json& methods) {
  std::vector<MethodInfo> out;
  if (!methods.is_array()) return out;
  out.reserve(methods.size());
  for (const auto& entry : methods) {
    MethodInfo info;
    // Entries that are not objects still yield a MethodInfo with default values.
    if (entry.is_object()) {
      info.method = text_member(entry, "method");
      info.title = text_member(entry, "title");
      info.description = text_member(entry, "description");
      info.kind = text_member(entry, "kind");
      // network and destructive default to true when missing or not booleans; json defaults to
      // false.
      info.network = flag_member(entry, "network", true);
      info.destructive = flag_member(entry, "destructive", true);
      info.json = flag_member(entry, "json", false);
    }
    out.push_back(std::move(info));
  }
  return out;
}

}  // namespace tw
