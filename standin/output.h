// Standard output: one JSON object per line, written whole under one lock so that lines of
// concurrent requests never interleave, and handed to the pipe at once.
#pragma once

#include <mutex>
#include <string>

#include "call.h"

namespace standin {

class Output {
 public:
  explicit Output(bool garbage) : garbage_(garbage) {}

  void answer(const json& id, const Outcome& outcome);
  void progress(const json& id, json params);
  void message(const json& msg);

 private:
  void write_locked(const std::string& line);

  std::mutex mutex_;
  bool broken_ = false;  // the reader went away; nothing more is written
  bool garbage_;
};

}  // namespace standin
