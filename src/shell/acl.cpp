/*
 * Builds and queries the bridge's command access table. resolve_access expands each rule's
 * permission references through the manifests into allow and deny grant lists per command.
 * access_allowed matches a window label against those lists' patterns with glob_match, where only
 * `*` is special.
 */
#include "shell/acl.h"

#include <algorithm>

namespace tw::shell {

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative matcher with one backtrack point: linear in practice, no recursion.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last star absorbs one more character: "*-x" against "a-b-x" backtracks
      // until the star has taken "a-b".
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

AccessTable resolve_access(std::map<std::string, Manifest, std::less<>> manifests,
                           const std::vector<AccessRule>& rules) {
  AccessTable table;
  table.manifests = std::move(manifests);
  for (const auto& rule : rules) {
    for (const auto& ref : rule.permissions) {
      std::string manifest_key = "__app-acl__";
      std::string identifier = ref;
      // The last colon splits the reference: "plugin:fs:read" names permission "read" of manifest
      // "plugin:fs". Without a colon, the program's own manifest is meant.
      if (auto colon = ref.rfind(':'); colon != std::string::npos) {
        manifest_key = ref.substr(0, colon);
        identifier = ref.substr(colon + 1);
      }
      auto m = table.manifests.find(manifest_key);
      // References to unknown manifests or identifiers grant nothing and raise no error.
      if (m == table.manifests.end()) continue;
      for (const auto& perm : m->second.permissions) {
        if (perm.identifier != identifier) continue;
        // The service name is the key after its first colon: "plugin:fs" and "fs" both give
        // "plugin:fs|<operation>", because npos + 1 wraps to 0.
        for (const auto& cmd : perm.allow) {
          // Shell services' operations are addressed as "plugin:<service>|<operation>".
          std::string name = manifest_key == "__app-acl__"
                                 ? cmd
                                 : "plugin:" + manifest_key.substr(manifest_key.find(':') + 1) + "|" + cmd;
          table.commands[name].push_back(Grant{rule.windows, {}});
        }
        for (const auto& cmd : perm.deny) table.denied[cmd].push_back(Grant{rule.windows, {}});
      }
    }
  }
  // Grants are kept in the order of their window patterns, independent of rule order.
  for (auto& [name, grants] : table.commands) {
    std::stable_sort(grants.begin(), grants.end(),
                     [](const Grant& a, const Grant& b) { return a.windows < b.windows; });
  }
  return table;
}

bool access_allowed(const AccessTable& table, std::string_view command, std::string_view label, bool app_origin) {
  // Pages of other origins are refused before any lookup, and a deny matching the label outweighs
  // every grant.
  if (!app_origin) return false;
  auto denied = table.denied.find(command);
  if (denied != table.denied.end()) {
    for (const auto& grant : denied->second) {
      if (std::any_of(grant.windows.begin(), grant.windows.end(),
                      [&](const std::string& p) { return glob_match(p, label); }))
        return false;
    }
  }
  auto it = table.commands.find(command);
  if (it == table.commands.end()) return false;
  for (const auto& grant : it->second) {
    if (std::any_of(grant.windows.begin(), grant.windows.end(),
                    [&](const std::string& p) { return glob_match(p, label); }))
      return true;
  }
  return false;
}

}  // namespace tw::shell
