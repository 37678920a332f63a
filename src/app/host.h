// What host commands and start-up steps reach of the running program.
#pragma once

#include "app/context.h"

namespace tw::shell {
class Windows;
class Bridge;
}  // namespace tw::shell

namespace tw {

struct AppState;

struct Host {
  const AppContext& context;
  shell::Windows& windows;
  shell::Bridge& bridge;
  // Set by the set-up step before any command can run.
  AppState* state = nullptr;
};

}  // namespace tw
