// The method catalogue announced in the handshake and by system.methods. Each entry says
// what kind of method it is (the desktop program's method policy keys on the kind),
// whether it reaches a store, whether it replaces what is there, and how to answer it.
#pragma once

#include <span>
#include <string_view>

#include "call.h"

namespace standin {

struct MethodSpec {
  std::string_view method;
  std::string_view title;
  std::string_view description;
  std::string_view kind;  // read, write, owner, system, portfolio, session, account
  bool network = false;
  bool destructive = false;
  Handler handler = nullptr;   // null: announced, but not answered by this stand-in yet
  std::string_view args = {};  // argument schema as JSON text {properties, required}, or empty
  bool json_output = true;
};

std::span<const MethodSpec> catalogue();
const MethodSpec* find_method(std::string_view method);

// The catalogue as MethodInfo objects (with "args" where a method takes arguments).
const json& catalogue_json();

}  // namespace standin
