// What host commands and start-up steps reach of the running program.
#pragma once

#include "context.h"

namespace tw::shell {
class Windows;
class Bridge;
}  // namespace tw::shell

namespace tw {

struct Host {
  const AppContext& context;
  shell::Windows& windows;
  shell::Bridge& bridge;
};

}  // namespace tw
