// The JSON-RPC loop over standard input and output: one request per line in, answers and
// progress notifications out, each request on its own worker, "$/cancelRequest" honoured.
#pragma once

#include <map>
#include <memory>
#include <string_view>

#include "call.h"
#include "faults.h"
#include "output.h"
#include "recorder.h"
#include "session.h"
#include "worker_pool.h"

namespace standin {

class Server {
 public:
  Server(Faults faults, std::unique_ptr<Recorder> recorder);

  // Serves until standard input ends; answers what is in flight, then returns the status.
  int run();

 private:
  void on_line(std::string_view line);
  void on_request(const json& id, const std::string& method, json params);
  void on_cancel(const json& params);
  void run_request(Call call);
  void finish(const std::string& key);

  Session session_;
  Output out_;
  std::unique_ptr<Recorder> recorder_;
  WorkerPool pool_;

  std::mutex mutex_;
  std::condition_variable drained_;
  std::map<std::string, std::shared_ptr<CancelFlag>> in_flight_;  // by the id's JSON text
};

}  // namespace standin
