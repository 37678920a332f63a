/*
 * Reads standard input in chunks, splits it into lines, and turns each line into a request, an
 * error answer or a cancellation. After session.hello, each request is entered in in_flight_ under
 * the id's JSON text with a cancel flag. It then runs on the worker pool, or inline for
 * system.tools, answers through Output and leaves the map through finish. on_cancel and the end of
 * run share that map and mutex, so run can release every flag and wait on drained_ until all
 * answers are out.
 */
#include "server.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "catalogue.h"
#include "handlers.h"

namespace standin {

namespace {

// What a tool that dies mid-request leaves behind: more standard error than the client keeps.
[[noreturn]] void exit_on_request() {
  // Writes 25 lines to standard error, then exits with status 3 without running destructors.
  for (int i = 1; i <= 25; ++i) std::fprintf(stderr, "stand-in: stopping (%d of 25)\n", i);
  std::fflush(stderr);
  ::_exit(3);
}

// Every method kind except system and session is caught by the hold fault.
bool answered_by_hold(const MethodSpec& spec) { return spec.kind != "system" && spec.kind != "session"; }

}  // namespace

Server::Server(Faults faults, std::unique_ptr<Recorder> recorder)
    : session_(faults), out_(faults.garbage), recorder_(std::move(recorder)) {}

int Server::run() {
  std::string pending;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t start = 0;
    // Each complete line is handled as soon as its chunk arrives. The unterminated tail stays in
    // pending, so a line split across reads is joined before it is handled.
    for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      on_line(std::string_view(pending).substr(start, end - start));
    }
    pending.erase(0, start);
  }
  // A last line without a line break is handled once input ends.
  if (!pending.empty()) on_line(pending);

  // Input ended: requests at work are still answered; those waiting to be cancelled end now.
  std::unique_lock lock(mutex_);
  // Each in-flight flag is released so waiting requests stop waiting, then run blocks until finish
  // has emptied the map.
  for (auto& [key, flag] : in_flight_) flag->release();
  drained_.wait(lock, [&] { return in_flight_.empty(); });
  return 0;
}

void Server::on_line(std::string_view line) {
  // A trailing CR is dropped, and blank lines get no answer.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.find_first_not_of(" \t") == std::string_view::npos) return;

  // Bad JSON is marked as discarded instead of throwing, and gets a parse error with a null id.
  json message = json::parse(line, nullptr, false);
  if (message.is_discarded()) {
    if (!session_.faults.no_answer) out_.answer(nullptr, rpc_error(rpc_code::parse_error, "parse error"));
    return;
  }
  // Only well-formed JSON is recorded, and it is recorded before no_answer silences everything
  // else.
  if (recorder_) recorder_->record(message);
  if (session_.faults.no_answer) return;

  if (!message.is_object()) {
    out_.answer(nullptr, rpc_error(rpc_code::invalid_request, "a message must be a JSON object"));
    return;
  }
  const auto method = message.find("method");
  const auto id = message.find("id");
  // A message without an id never gets an answer, even when it is malformed.
  if (id == message.end()) {
    // A notification: only cancellation means something here.
    if (method != message.end() && *method == "$/cancelRequest") on_cancel(message.value("params", json()));
    return;
  }
  // A bad id is answered with a null id because it cannot be echoed.
  if (!id->is_number_integer() && !id->is_string()) {
    out_.answer(nullptr, rpc_error(rpc_code::invalid_request, "id must be an integer or a string"));
    return;
  }
  if (message.value("jsonrpc", json()) != "2.0") {
    out_.answer(*id, rpc_error(rpc_code::invalid_request, "jsonrpc must be \"2.0\""));
    return;
  }
  if (method == message.end() || !method->is_string()) {
    out_.answer(*id, rpc_error(rpc_code::invalid_request, "method must be a string"));
    return;
  }
  // Missing or null params become an empty object; arrays are refused.
  json params = message.value("params", json::object());
  if (params.is_null()) params = json::object();
  if (!params.is_object()) {
    out_.answer(*id, rpc_error(rpc_code::invalid_params, "params must be an object"));
    return;
  }
  on_request(*id, method->get<std::string>(), std::move(params));
}

void Server::on_request(const json& id, const std::string& method, json params) {
  const auto notify = [this, id](json progress) { out_.progress(id, std::move(progress)); };

  // session.hello runs on the reading thread and never enters in_flight_, so it cannot be
  // cancelled.
  if (method == "session.hello") {
    // Answered in order, before any later line is read, so the secret is set for them.
    Call call{id, method, std::move(params), session_, std::make_shared<CancelFlag>(), notify};
    if (session_.faults.hello_error) {
      out_.answer(id, rpc_error(rpc_code::fault, "session refused (TIDEWARDEN_STANDIN_FAULT=hello-error)"));
      return;
    }
    out_.answer(id, handlers::session_hello(call));
    return;
  }
  if (!session_.greeted) {
    out_.answer(id, rpc_error(rpc_code::session, "send session.hello first"));
    return;
  }
  if (session_.faults.exit_on_request) exit_on_request();

  const MethodSpec* spec = find_method(method);
  if (spec == nullptr) {
    out_.answer(id, rpc_error(rpc_code::method_not_found, "unknown method: " + method));
    return;
  }

  // The key is the id's JSON text, so 1 and "1" are different ids; an id is refused while its
  // earlier request is still running.
  const std::string key = id.dump();
  auto flag = std::make_shared<CancelFlag>();
  {
    std::lock_guard lock(mutex_);
    if (in_flight_.contains(key)) {
      out_.answer(id, rpc_error(rpc_code::invalid_request, "request id " + key + " is already in use"));
      return;
    }
    in_flight_.emplace(key, flag);
  }
  Call call{id, method, std::move(params), session_, std::move(flag), notify};
  // The tools report is built once and never waits: answering it on the reading thread
  // spares a hand-over to a worker for the program's most frequent small request.
  if (method == "system.tools" && session_.faults.delay_ms == 0 && !(session_.faults.hold && answered_by_hold(*spec))) {
    run_request(std::move(call));
    return;
  }
  pool_.submit([this, call = std::move(call)]() mutable { run_request(std::move(call)); });
}

void Server::run_request(Call call) {
  const MethodSpec& spec = *find_method(call.method);
  Outcome outcome;
  // When wait_for reports true within the delay, the answer is the cancelled error; otherwise the
  // request runs once the delay has passed.
  if (session_.faults.delay_ms > 0 && call.cancel->wait_for(std::chrono::milliseconds(session_.faults.delay_ms))) {
    outcome = cancelled_error();
  } else if (session_.faults.hold && answered_by_hold(spec)) {
    call.line("held until cancelled (TIDEWARDEN_STANDIN_FAULT=hold)");
    call.cancel->wait();
    outcome = cancelled_error();
  } else {
    // Methods without their own handler fall back by kind: read, then write or owner, then
    // anything else.
    Handler handler = spec.handler;
    if (handler == nullptr) {
      handler = spec.kind == "read"                            ? handlers::generic_read
                : spec.kind == "write" || spec.kind == "owner" ? handlers::generic_change
                                                               : handlers::generic_other;
    }
    // A throwing handler still yields an answer, and finish still runs, so run can drain.
    try {
      outcome = handler(call);
    } catch (const std::exception& e) {
      outcome = rpc_error(rpc_code::internal_error, std::string("internal error: ") + e.what());
    }
  }
  // Answering before finish keeps run from returning while an answer is still unwritten.
  out_.answer(call.id, outcome);
  finish(call.id.dump());
}

void Server::on_cancel(const json& params) {
  // Unknown or finished ids are ignored; matching is by JSON text, so a numeric id never cancels a
  // string one.
  if (!params.is_object() || !params.contains("id")) return;
  std::lock_guard lock(mutex_);
  const auto found = in_flight_.find(params["id"].dump());
  if (found != in_flight_.end()) found->second->cancel();
}

void Server::finish(const std::string& key) {
  std::lock_guard lock(mutex_);
  in_flight_.erase(key);
  if (in_flight_.empty()) drained_.notify_all();
}

}  // namespace standin
