// Access check of the bridge: which window may call which command. Checked before
// anything else; a refused call never reaches a handler.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tw::shell {

// One grant: admits pages of the program's own origin in windows whose label matches
// one of the patterns.
struct Grant {
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
};

struct Permission {
  std::string identifier;
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

// A named set of permissions (the program's own, or one of a shell service).
struct Manifest {
  std::vector<Permission> permissions;
};

// A rule: which windows it applies to and which permissions ("manifest:permission",
// or a bare identifier for the program's own manifest) it grants.
struct AccessRule {
  std::string identifier;
  std::vector<std::string> windows;
  std::vector<std::string> permissions;
};

struct AccessTable {
  std::map<std::string, Manifest, std::less<>> manifests;
  // Command name -> grants, resolved from the rules.
  std::map<std::string, std::vector<Grant>, std::less<>> commands;
  std::map<std::string, std::vector<Grant>, std::less<>> denied;
};

// "*" matches any run of characters (including none); every other character itself.
bool glob_match(std::string_view pattern, std::string_view text);

// Expands the rules into the command table.
AccessTable resolve_access(std::map<std::string, Manifest, std::less<>> manifests,
                           const std::vector<AccessRule>& rules);

// True when a page of the given origin in the window `label` may call `command`.
bool access_allowed(const AccessTable& table, std::string_view command, std::string_view label, bool app_origin);

}  // namespace tw::shell
