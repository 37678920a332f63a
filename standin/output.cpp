/*
 * Writes JSON-RPC answers and notifications to stdout, one JSON line each, under one mutex so
 * lines never interleave. An answer carries either the outcome's result or its error, with data
 * only when that is not null. In garbage mode, each answer is preceded by lines the client must
 * ignore and is then written a second time. After any write error other than EINTR, the output
 * counts as broken and every later write is dropped.
 */
#include "output.h"

#include <unistd.h>

#include <cerrno>

namespace standin {

namespace {

std::string text_of(const json& msg) {
  // Replace rather than throw: a folder name read from disk may not be UTF-8.
  return msg.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

// An error's data field is left out when it is null.
json answer_message(const json& id, const Outcome& outcome) {
  json msg = {{"jsonrpc", "2.0"}, {"id", id}};
  if (outcome) {
    msg["result"] = *outcome;
  } else {
    json error = {{"code", outcome.error().code}, {"message", outcome.error().message}};
    if (!outcome.error().data.is_null()) error["data"] = outcome.error().data;
    msg["error"] = std::move(error);
  }
  return msg;
}

// What a careless tool might print: the client must skip all of it.
const char* const noise_lines[] = {
    "stand-in: this line is not JSON\n",
    "[1,2,3]\n",
    "\"a JSON string\"\n",
    "{\"jsonrpc\":\"2.0\",\"id\":\"7\",\"result\":{\"note\":\"an id that is text\"}}\n",
    "{\"jsonrpc\":\"2.0\",\"id\":-5,\"result\":{\"note\":\"a negative id\"}}\n",
    "{\"jsonrpc\":\"2.0\",\"id\":987654321,\"error\":null}\n",
    "{\"jsonrpc\":\"2.0\",\"method\":\"log\",\"params\":{\"line\":\"a notification that is not "
    "progress\"}}\n",
};

}  // namespace

// The caller must hold mutex_. Short writes are continued from where they stopped, and EINTR is
// retried.
void Output::write_locked(const std::string& line) {
  if (broken_) return;
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, line.data() + done, line.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      broken_ = true;
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

void Output::answer(const json& id, const Outcome& outcome) {
  // Serialized before taking the lock so the lock covers only the writes.
  const std::string line = text_of(answer_message(id, outcome));
  std::lock_guard lock(mutex_);
  if (garbage_) {
    for (const char* noise : noise_lines) write_locked(noise);
  }
  write_locked(line);
  if (garbage_) write_locked(line);  // a second answer for an id already answered
}

void Output::progress(const json& id, json params) {
  // Ties the notification to its request by adding the request's id as requestId.
  params["requestId"] = id;
  message({{"jsonrpc", "2.0"}, {"method", "progress"}, {"params", std::move(params)}});
}

void Output::message(const json& msg) {
  const std::string line = text_of(msg);
  std::lock_guard lock(mutex_);
  write_locked(line);
}

}  // namespace standin
