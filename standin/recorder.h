// TIDEWARDEN_STANDIN_RECORD=<file>: every message received is appended to the file as one
// JSON line, with credential-looking values replaced by "***", so tests can see what the
// client sent without any key ever reaching the disk.
#pragma once

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace standin {

// The value with every credential-looking member masked (keys kept, values "***").
nlohmann::json redacted(const nlohmann::json& value);

class Recorder {
 public:
  // Null when the variable is unset; an error text when the file cannot be opened.
  static std::unique_ptr<Recorder> from_env(std::string& error);
  ~Recorder();

  void record(const nlohmann::json& message);

 private:
  explicit Recorder(int fd) : fd_(fd) {}
  std::mutex mutex_;
  int fd_;
};

}  // namespace standin
