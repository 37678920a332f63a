/*
 * Pins the access table from build_access_table and the two checks that read it. It covers how
 * many commands the table grants and to which window label patterns, and that the three host
 * command lists are disjoint and cover the dispatcher's table. It also covers how access_allowed
 * decides for a command, label and origin, and how glob_match treats '*'. Every test reads one
 * shared table through table().
 */
#include "commands/access_tables.h"
#include "commands/dispatcher.h"

#include <gtest/gtest.h>

#include <set>

using tw::shell::access_allowed;
using tw::shell::glob_match;

namespace {
// A function-local static builds the table on the first call only, so every test compares against
// the same instance.
const tw::shell::AccessTable& table() {
  static const auto t = tw::build_access_table();
  return t;
}
}  // namespace

TEST(AccessTables, SixtyFiveNamesWithTheirLabelPatterns) {
  // 65 entries: the 62 host commands counted in the next test, plus the event listen and unlisten
  // entries and the window drag entry.
  EXPECT_EQ(table().commands.size(), 65u);
  EXPECT_TRUE(table().denied.empty());
  EXPECT_EQ(table().manifests.at("__app-acl__").permissions.size(), 124u);
  for (auto name : tw::main_window_commands()) {
    ASSERT_EQ(table().commands.at(std::string(name)).size(), 1u) << name;
    EXPECT_EQ(table().commands.at(std::string(name))[0].windows, std::vector<std::string>{"main"}) << name;
  }
  for (auto name : tw::card_window_commands())
    EXPECT_EQ(table().commands.at(std::string(name))[0].windows, std::vector<std::string>{"card"});
  for (auto name : tw::menu_window_commands())
    EXPECT_EQ(table().commands.at(std::string(name))[0].windows, std::vector<std::string>{"menu-*"});
  // Each event command carries one grant per window kind, stored in card, main, menu order, which
  // the indexed checks below rely on.
  for (const char* event : {"plugin:event|listen", "plugin:event|unlisten"}) {
    const auto& grants = table().commands.at(event);
    ASSERT_EQ(grants.size(), 3u);
    EXPECT_EQ(grants[0].windows, std::vector<std::string>{"card"});
    EXPECT_EQ(grants[1].windows, std::vector<std::string>{"main"});
    EXPECT_EQ(grants[2].windows, std::vector<std::string>{"menu-*"});
  }
  ASSERT_EQ(table().commands.at("plugin:window|start_dragging").size(), 1u);
  EXPECT_EQ(table().commands.at("plugin:window|start_dragging")[0].windows, std::vector<std::string>{"menu-*"});
}

TEST(AccessTables, EveryHostCommandBelongsToExactlyOneKindOfWindow) {
  std::set<std::string> seen;
  for (auto list : {tw::main_window_commands(), tw::card_window_commands(), tw::menu_window_commands()})
    for (auto name : list) EXPECT_TRUE(seen.insert(std::string(name)).second) << name;
  // A repeated name would fail the insert above, so 62 here means the three lists together name 62
  // distinct commands.
  EXPECT_EQ(seen.size(), 62u);
  // Every command the dispatcher knows is granted somewhere.
  for (const auto& spec : tw::command_table()) EXPECT_TRUE(seen.count(std::string(spec.name))) << spec.name;
}

TEST(AccessTables, Check) {
  struct Case {
    const char* command;
    const char* label;
    bool app_origin;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"app_info", "main", true, true},
      {"app_info", "main", false, false},  // other origins can call nothing
      {"plugin:event|listen", "main", false, false},
      {"app_info", "card", true, false},
      {"card_get", "main", true, false},
      {"card_snapshot", "card", true, false},
      {"card_get", "card", true, true},
      {"menu_select", "main", true, false},
      {"menu_select", "menu-", true, true},  // the guard narrows this further
      {"menu_select", "menu-abc", true, true},
      {"menu_select", "Menu-1", true, false},
      {"plugin:window|start_dragging", "menu-3", true, true},
      {"plugin:window|start_dragging", "main", true, false},
      {"plugin:event|emit", "main", true, false},
      {"App_info", "main", true, false},
      {"app_info ", "main", true, false},
      {"", "main", true, false},
  };
  // A command is allowed only when its exact name is in the table, the label matches a grant's
  // pattern and the call comes from the app origin; the name is not trimmed or case-folded.
  for (const auto& c : cases)
    EXPECT_EQ(access_allowed(table(), c.command, c.label, c.app_origin), c.allowed) << c.command << " / " << c.label;
}

TEST(AccessTables, GlobPatterns) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  // '*' matches any run of characters, including an empty one, as 'menu-*' against 'menu-' and '*'
  // against '' show; without '*' the pattern must equal the whole text.
  for (auto c : std::vector<Case>{{"menu-*", "menu-", true},
                                  {"menu-*", "menu-12", true},
                                  {"menu-*", "menu", false},
                                  {"main", "main", true},
                                  {"main", "mains", false},
                                  {"*", "", true},
                                  {"a*b*c", "aXbYc", true},
                                  {"a*b*c", "aXbY", false},
                                  {"*-*", "menu-1", true}})
    EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
}
