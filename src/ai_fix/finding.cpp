/*
 * Reads a finding strictly from JSON through member tables, then checks it and builds the agent's
 * instruction text from it. Free text is passed through `sanitize_line`. Slugs and paths must pass
 * `is_slug` and `is_safe_relative_path`, the path check that git.cpp and the undo code also use.
 * Evidence with an unsafe path is left out of the prompt rather than failing it.
 */
#include "ai_fix/finding.h"

#include "core/str_cat.h"
#include "core/strict_json.h"
#include "core/text.h"
#include "core/utf8.h"

#include <array>

namespace tw {

namespace {

// One character of `text` at `at`: its code point and byte length; an ill-formed byte counts
// as U+FFFD of length 1.
std::pair<char32_t, std::size_t> char_at(std::string_view text, std::size_t at) {
  const std::size_t length = utf8_sequence_length(text, at);
  // An ill-formed byte advances the scan by one, so every loop over `char_at` always makes
  // progress.
  if (length == 0) return {0xFFFD, 1};
  return {utf8_code_point(text, at, length), length};
}

strict::Read<Evidence> read_evidence(const strict::OJson& value) {
  Evidence out;
  // Each entry binds a JSON name to a field of `out`, marks it required or optional, and names its
  // reader. `read_record` fills `out` and returns a message on the first problem.
  const std::array fields = {
      strict::member("file", strict::kRequired, out.file, strict::text),
      strict::member("line", strict::kRequired, out.line, strict::u64),
      strict::member("text", strict::kOptional, out.text, strict::optional_text),
  };
  if (auto problem = strict::read_record(value, "Evidence", fields)) return std::unexpected(std::move(*problem));
  return out;
}

strict::Read<std::vector<Evidence>> read_evidence_list(const strict::OJson& value) {
  return strict::list<Evidence>(value, read_evidence);
}

}  // namespace

std::expected<AiFinding, std::string> read_ai_finding(const nlohmann::ordered_json& value) {
  AiFinding out;
  const std::array fields = {
      strict::member("rule", strict::kRequired, out.rule, strict::text),
      strict::member("guideline", strict::kRequired, out.guideline, strict::text),
      strict::member("store", strict::kRequired, out.store, strict::text),
      strict::member("title", strict::kRequired, out.title, strict::text),
      strict::member("evidence", strict::kOptional, out.evidence, read_evidence_list),
      strict::member("fix", strict::kRequired, out.fix, strict::text),
      strict::member("skill", strict::kRequired, out.skill, strict::text),
  };
  if (auto problem = strict::read_record(value, "AiFinding", fields)) return std::unexpected(std::move(*problem));
  return out;
}

// The first pass gives a text that is valid UTF-8: control characters become spaces and each
// ill-formed byte becomes the three-byte U+FFFD. The second pass counts characters after trimming.
// Example: max 3, "  abcd " gives "abc...". Max 0 with any content gives "...", and blank input
// gives the empty text.
std::string sanitize_line(std::string_view text, std::size_t max) {
  std::string spaced;
  spaced.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    auto [c, length] = char_at(text, at);
    if (is_control_char(c)) spaced.push_back(' ');
    else if (utf8_sequence_length(text, at) == 0) spaced += "\xEF\xBF\xBD";
    else spaced.append(text.substr(at, length));
    at += length;
  }
  std::string_view trimmed = trim_white_space(spaced);
  std::size_t count = 0;
  for (std::size_t at = 0; at < trimmed.size(); at += char_at(trimmed, at).second) {
    if (count == max) return str_cat(trimmed.substr(0, at), "...");
    ++count;
  }
  return std::string(trimmed);
}

bool is_slug(std::string_view text) {
  // Only 1 to 64 ASCII letters, digits, '_' or '-' pass. The prompt inserts rule and skill without
  // sanitizing, relying on this check.
  if (text.empty() || text.size() > 64) return false;
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool has_parent_component(std::string_view path) {
  std::size_t start = 0;
  // `i` runs up to the size itself, so the last piece is checked too: "a/.." is true, "a/..b" is
  // false.
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/' || path[i] == '\\') {
      if (path.substr(start, i - start) == "..") return true;
      start = i + 1;
    }
  }
  return false;
}

bool is_safe_relative_path(std::string_view path) {
  if (path.empty() || path.size() > 1000) return false;
  // A leading '-' could be read as an option. A leading slash or backslash makes the path
  // absolute.
  if (path.front() == '-' || path.front() == '/' || path.front() == '\\') return false;
  // Any colon rejects the path.
  if (path.find(':') != std::string_view::npos) return false;
  for (std::size_t at = 0; at < path.size();) {
    auto [c, length] = char_at(path, at);
    if (is_control_char(c)) return false;
    at += length;
  }
  return !has_parent_component(path);
}

std::expected<std::string, std::string> build_ai_fix_prompt(const AiFinding& finding) {
  // The error texts here are the ones the header promises; the checks run before any text is
  // built.
  if (!is_slug(finding.rule) || !is_slug(finding.skill)) return std::unexpected("bad rule or skill");
  if (finding.store != "apple" && finding.store != "play") return std::unexpected("bad store");
  if (finding.title.empty() || finding.title.size() > 2000 || finding.fix.size() > 4000 ||
      finding.guideline.size() > 200 || finding.evidence.size() > 20) {
    return std::unexpected("finding too long");
  }

  const std::string_view store = finding.store == "apple" ? "App Store" : "Google Play";
  std::string evidence;
  int kept = 0;
  for (const auto& item : finding.evidence) {
    // At most five entries are kept. Unsafe paths are skipped without counting, so later safe ones
    // fill the five: with the first three unsafe, entries 4 to 8 are used.
    if (kept == 5) break;
    if (!is_safe_relative_path(item.file)) continue;
    evidence += str_cat("- ", item.file, ":", item.line);
    // Text is shown only when it is not blank, cut to 200 characters.
    if (item.text && !trim_white_space(*item.text).empty()) evidence += str_cat("  (", sanitize_line(*item.text, 200), ")");
    evidence += '\n';
    ++kept;
  }
  // With nothing kept, the agent is told to locate the code first.
  if (kept == 0) evidence = "- (no file named: find where it lives first)\n";

  // The caps are 200 characters for the guideline, 600 for the title and 1500 for the fix. Rule
  // and skill go in as they are, already limited by `is_slug`.
  return str_cat(
      "Fix one ", store, " rejection risk that `tidewarden scan` found in this app folder.\n",
      "\n",
      "Finding (", finding.rule, ", ", sanitize_line(finding.guideline, 200), "): ", sanitize_line(finding.title, 600), "\n",
      "Evidence:\n",
      evidence, "Suggested fix: ", sanitize_line(finding.fix, 1500), "\n",
      "Background: the tidewarden skill \"", finding.skill, "\" covers this topic.\n",
      "\n",
      "Rules:\n",
      "- Change only what this finding needs, in as few files and lines as possible. No refactoring, reformatting or "
      "unrelated edits.\n",
      "- Only read and edit files in this folder. Do not run commands, install packages, use the network, commit or push.\n",
      "- Never invent an answer only the owner can give (export compliance, Data safety, App Privacy, age rating, a "
      "purpose the app does not have). If the fix needs one, change nothing and say what the owner must decide.\n",
      "- Keep the project's style (indentation, quoting, file format).\n",
      "- When done, say in one to three lines what you changed and why.\n");
}

}  // namespace tw
