// Decoding of a command's named arguments, in the order the command reads them; the
// first failure refuses the call with "invalid args `{key}` for command `{name}`: {reason}".
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// Thrown by decoding; the dispatcher rejects the call with its text.
struct ArgumentError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// How the JSON reader describes a value that has the wrong type.
std::string describe_json_value(const nlohmann::json& value);

class Args {
 public:
  Args(const nlohmann::json& object, std::string_view command) : object_(object), command_(command) {}

  std::string text(std::string_view key) const { return required<std::string>(key); }
  std::optional<std::string> opt_text(std::string_view key) const { return optional<std::string>(key); }
  double number(std::string_view key) const { return required<double>(key); }
  std::optional<double> opt_number(std::string_view key) const { return optional<double>(key); }
  bool flag(std::string_view key) const { return required<bool>(key); }
  std::optional<bool> opt_flag(std::string_view key) const { return optional<bool>(key); }
  // Any JSON value; null counts as absent.
  nlohmann::json value(std::string_view key) const;
  std::optional<nlohmann::json> opt_value(std::string_view key) const;
  std::optional<std::vector<std::string>> opt_texts(std::string_view key) const;

  template <class T>
  T required(std::string_view key) const;
  template <class T>
  std::optional<T> optional(std::string_view key) const;

  const nlohmann::json& raw() const { return object_; }
  [[noreturn]] void fail(std::string_view key, std::string_view reason) const;

 private:
  const nlohmann::json* find(std::string_view key) const;
  std::string missing(std::string_view key) const;
  template <class T>
  T convert(std::string_view key, const nlohmann::json& v) const;

  const nlohmann::json& object_;
  std::string command_;
};

}  // namespace tw
