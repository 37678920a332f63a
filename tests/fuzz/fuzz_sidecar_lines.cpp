// The sidecar's standard output as the reader sees it: chunks of any size split into lines,
// each line matched to a waiting request by its id or turned into a progress event, and
// the standard-error tail. The first byte sets the chunk size.
#include "sidecar/io.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = 1 + data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  tw::SidecarChannel channel;
  std::vector<std::future<tw::RpcOutcome>> answers;
  for (std::uint64_t id = 0; id < 4; ++id) {
    std::promise<tw::RpcOutcome> slot;
    answers.push_back(slot.get_future());
    (*channel.pending.lock())->emplace(id, std::move(slot));
    if (id % 2) (*channel.jobs.lock())->emplace(id, "job-" + std::to_string(id));
  }
  std::size_t events = 0;
  const tw::SidecarEmitFn emit = [&](std::string_view name, const nlohmann::json& payload) {
    if (name != "sidecar-progress" || !payload.is_object()) std::abort();
    ++events;
  };

  const std::function<void(std::string_view)> on_line = [&](std::string_view line) {
    if (line.empty() || line.back() != '\n') std::abort();
    tw::handle_output_line(channel, line, emit);
  };
  tw::LineSplitter lines;
  tw::StderrTail tail;
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    const std::string_view piece = bytes.substr(at, chunk);
    lines.feed(piece, on_line);
    tail.feed(piece);
  }
  if (tail.lines().size() > tw::StderrTail::kLines) std::abort();
  // Every request is answered at most once; the unanswered ones are still waiting.
  std::size_t waiting = (*channel.pending.lock())->size();
  std::size_t answered = 0;
  for (auto& answer : answers) {
    if (answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
      (void)answer.get();
      ++answered;
    }
  }
  if (answered + waiting != answers.size()) std::abort();
  return 0;
}
