// The finding a page hands to the AI fix, its checks, the instruction text the coding agent
// gets for it, and the small text helpers the rest of the AI fix shares.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct Evidence {
  std::string file;  // as the check reported it
  std::uint64_t line = 0;
  std::optional<std::string> text;
};

struct AiFinding {
  std::string rule;
  std::string guideline;
  std::string store;
  std::string title;
  std::vector<Evidence> evidence;
  std::string fix;
  std::string skill;
};

// The strict reading of a `finding` argument: "missing field `rule`", "duplicate field
// `rule`", "invalid type: ..., expected struct AiFinding" and the like.
std::expected<AiFinding, std::string> read_ai_finding(const nlohmann::ordered_json& value);

// The prompt, or "bad rule or skill", "bad store" or "finding too long".
std::expected<std::string, std::string> build_ai_fix_prompt(const AiFinding& finding);

// One line of at most `max` characters (Unicode scalar values) plus "..." when cut: control
// characters become spaces, white space is trimmed from both ends.
std::string sanitize_line(std::string_view text, std::size_t max);

bool is_slug(std::string_view text);

// True when any piece between "/" or "\" is exactly "..".
bool has_parent_component(std::string_view path);

// A path that can be joined to a folder without leaving it and handed to git after "--".
bool is_safe_relative_path(std::string_view path);

}  // namespace tw
