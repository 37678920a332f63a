/*
 * Builds the portfolio answer. The quick read sends one portfolio.status request with every live
 * folder path and returns the answer as it is. The live read queues one request per folder and
 * store-only app onto a LiveRead, which up to `parallel` reader tasks drain; each reader emits a
 * progress record after every request and fulfils that read's promise. The command then collects
 * the futures in queue order, caches each app and the joined list, and returns them under one
 * timestamp.
 */
#include "sidecar/portfolio.h"

#include "accounts/profiles.h"
#include "app/state.h"
#include "shell/runtime.h"
#include "sidecar/job_id.h"
#include "sidecar/targets.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>

namespace tw {

namespace {

using nlohmann::json;

struct ReadOutcome {
  std::string id;  // the project id or store target id the cache entries are kept under
  std::expected<json, CommandError> answer;
};

// One app's request; done is fulfilled by whichever reader takes it.
struct QueuedRead {
  std::string id;
  std::string progress_name;
  json params;
  std::promise<ReadOutcome> done;
};

// What the reads of one call share: a queue that the command fills as it resolves each app,
// taken from by `parallel` readers, so at most that many requests of the call are in the
// sidecar at a time. It lives as long as the last reader.
struct LiveRead {
  std::shared_ptr<Sidecar> sidecar;
  std::optional<std::string> job;
  SidecarEmitFn emit;
  std::uint64_t total = 0;
  std::atomic<std::uint64_t> finished{0};

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::shared_ptr<QueuedRead>> queue;
  bool closed = false;

  void push(std::shared_ptr<QueuedRead> read) {
    {
      std::lock_guard lock(mutex);
      queue.push_back(std::move(read));
    }
    changed.notify_one();
  }
  // Readers finish what is queued and then stop.
  void close() {
    {
      std::lock_guard lock(mutex);
      closed = true;
    }
    changed.notify_all();
  }
  // Returns null only once the queue is closed and empty, so reads queued before close are still
  // served.
  std::shared_ptr<QueuedRead> take() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return closed || !queue.empty(); });
    if (queue.empty()) return nullptr;
    auto read = std::move(queue.front());
    queue.pop_front();
    return read;
  }
};

void run_reader(const std::shared_ptr<LiveRead>& live) {
  std::optional<std::string> request_job;
  // Requests go to the sidecar under the call's job with ":p" appended, while the host's progress
  // records carry the call's job itself.
  if (live->job) request_job = *live->job + ":p";
  while (auto read = live->take()) {
    // Stays this error if sidecar_request throws.
    std::expected<json, CommandError> answer = std::unexpected(error_from_message("the read task failed"));
    try {
      answer = sidecar_request(*live->sidecar, "portfolio.status", read->params, request_job);
    } catch (...) {
    }
    if (auto it = read->params.find("credentials"); it != read->params.end()) cleanse_credentials(*it);
    // Counts finished reads across all readers, 1 to total, in completion order.
    const std::uint64_t n = live->finished.fetch_add(1) + 1;
    // The host's own progress record: a free-form value, members in ascending order.
    emit_sidecar_progress(live->emit,
                          nlohmann::ordered_json(json{
                              {"requestId", 0}, {"n", n}, {"total", live->total}, {"project", read->progress_name}}),
                          live->job);
    // Set on failure too, so the command's get does not wait on a read that was taken.
    read->done.set_value(ReadOutcome{read->id, std::move(answer)});
  }
}

std::future<ReadOutcome> queue_read(LiveRead& live, std::string id, std::string progress_name, json params) {
  auto read = std::make_shared<QueuedRead>();
  read->id = std::move(id);
  read->progress_name = std::move(progress_name);
  read->params = std::move(params);
  auto future = read->done.get_future();
  live.push(std::move(read));
  return future;
}

void keep(AppState& state, const std::string& project, const char* method, const json& args, const json& value,
          const std::string& at) {
  if (state.cache) (void)put_cached_read(*state.cache, project, method, args, value, at);
}

}  // namespace

// 3 gives 3, 12 gives 8, 0 gives 1.
unsigned portfolio_parallelism(unsigned setting) {
  if (setting == 0) return 1;
  return setting > 8 ? 8 : setting;
}

std::expected<json, CommandError> portfolio_status(AppState& state, const PortfolioRequest& request) {
  if (request.job) {
    if (auto valid = check_job_id(*request.job); !valid) return std::unexpected(valid.error());
  }
  std::vector<Project> folders;
  unsigned parallel = 1;
  {
    // The workspace lock is held only to copy the folders and the setting.
    auto held = lock_workspace(state.workspace);
    if (!held) return std::unexpected(held.error());
    const auto ignored = ignored_folder_ids((*held)->overrides.ignored);
    folders = live_app_folders(**held, ignored);
    parallel = portfolio_parallelism((*held)->settings.refresh.parallel);
  }

  struct StoreRead {
    std::string id;
    json virtual_project;
    json credentials;
  };
  std::vector<StoreRead> stores;
  // Wipes the store credentials on every return, early errors included.
  struct WipeStores {
    std::vector<StoreRead>& stores;
    ~WipeStores() {
      for (StoreRead& store : stores) cleanse_credentials(store.credentials);
    }
  } wipe_stores{stores};
  if (request.live) {
    // Store ids past the 300th are skipped without error, and any bad one fails the whole call.
    const std::size_t count = std::min(request.stores.size(), kMaxPortfolioStores);
    for (std::size_t i = 0; i < count; ++i) {
      auto target = parse_store_target(request.stores[i]);
      if (!target) return std::unexpected(error_from_message(target.error()));
      auto credentials = resolve_store_app(state, *target);
      if (!credentials) return std::unexpected(credentials.error());
      stores.push_back({request.stores[i], virtual_project_json(*target), std::move(*credentials)});
    }
  }

  // With nothing to read, an empty list returns without starting the sidecar.
  if (folders.empty() && stores.empty()) return json{{"apps", json::array()}, {"at", now_timestamp()}};

  auto sidecar = ensure_sidecar(state.sidecar);
  if (!sidecar) return std::unexpected(sidecar.error());

  if (!request.live) {
    // The quick answer is not cached.
    return sidecar_request(**sidecar, "portfolio.status", json{{"projects", folder_paths(folders)}}, request.job);
  }

  auto live = std::make_shared<LiveRead>();
  live->sidecar = *sidecar;
  live->total = folders.size() + stores.size();
  live->job = request.job;
  live->emit = state.sidecar.options().emit;
  // No more readers than reads: parallel 4 with 2 apps starts 2.
  const std::size_t readers = std::min<std::size_t>(parallel, live->total);
  for (std::size_t i = 0; i < readers; ++i) shell::spawn_blocking([live] { run_reader(live); });
  // However the command ends, the readers finish what was queued and stop.
  struct CloseQueue {
    LiveRead& live;
    ~CloseQueue() { live.close(); }
  } close_queue{*live};

  std::vector<std::future<ReadOutcome>> reads;
  reads.reserve(live->total);
  for (const Project& folder : folders) {
    auto resolved = resolve_project(state, folder.id);
    if (!resolved) return std::unexpected(resolved.error());
    // The credentials are copied into the request and the resolved ones wiped straight away.
    json params = {{"projects", json::array({folder.path})}, {"live", true}, {"credentials", resolved->credentials}};
    cleanse_credentials(resolved->credentials);
    reads.push_back(queue_read(*live, folder.id, folder.path, std::move(params)));
  }
  for (StoreRead& store : stores) {
    json params = {{"projects", json::array({json{{"key", store.id}, {"virtual", store.virtual_project}}})},
                   {"live", true},
                   {"credentials", store.credentials}};
    reads.push_back(queue_read(*live, store.id, store.id, std::move(params)));
  }
  live->close();
  // One time for every cache entry and the result, taken once all reads are queued.
  const std::string at = now_timestamp();

  json apps = json::array();
  // Outcomes are taken in queue order; the first failure returns, and apps of later reads are
  // neither cached nor returned.
  for (auto& read : reads) {
    ReadOutcome outcome = read.get();
    if (!outcome.answer) return std::unexpected(outcome.answer.error());
    const json& answer = *outcome.answer;
    // An answer that is not an object or has no apps array adds nothing.
    if (!answer.is_object()) continue;
    auto list = answer.find("apps");
    if (list == answer.end() || !list->is_array()) continue;
    for (const json& app : *list) {
      // Each app is cached under its own project or store id as portfolio.app with empty args.
      keep(state, outcome.id, "portfolio.app", json::object(), app, at);
      apps.push_back(app);
    }
  }
  json result = {{"apps", std::move(apps)}, {"at", at}};
  // The joined answer is cached under "*" with args {"live": true}.
  keep(state, "*", "portfolio.status", json{{"live", true}}, result, at);
  return result;
}

}  // namespace tw
