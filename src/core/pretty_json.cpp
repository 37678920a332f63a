/*
 * Parses JSON with a SAX builder that keeps the exact text of floating-point numbers, and writes a
 * value back in an indented layout. KeepNumbers stores each such number as a binary value holding
 * its source text. write_value copies binary bytes straight into the output, so a number that is
 * read and written again keeps its spelling. Other scalars are formatted by the library's dump,
 * and strings with invalid UTF-8 get replacement characters.
 */
#include "core/pretty_json.h"

#include <cmath>
#include <vector>

namespace tw {

namespace {

using nlohmann::json;

// Builds the tree like the library's own parser, but keeps the text of non-integer numbers.
class KeepNumbers : public nlohmann::json_sax<json> {
 public:
  bool null() override { return put(json(nullptr)); }
  bool boolean(bool value) override { return put(json(value)); }
  bool number_integer(number_integer_t value) override { return put(json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return put(json(value)); }
  // The parsed double is dropped and only the lexer's text is kept, so 1.50 stays 1.50 instead of
  // becoming 1.5.
  bool number_float(number_float_t, const string_t& text) override {
    return put(json::binary(std::vector<std::uint8_t>(text.begin(), text.end())));
  }
  bool string(string_t& value) override { return put(json(std::move(value))); }
  bool binary(binary_t& value) override { return put(json::binary(std::move(value))); }
  // A container is placed into its parent first, then pushed, so later values reach it by pointer.
  // Only the top of the stack is ever appended to, so the pointers below it stay valid.
  bool start_object(std::size_t) override {
    stack_.push_back(put_and_get(json::object()));
    return true;
  }
  // The key is held until its value arrives, and put_and_get uses it as the slot name in the open
  // object.
  bool key(string_t& name) override {
    key_ = std::move(name);
    return true;
  }
  bool end_object() override {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    stack_.push_back(put_and_get(json::array()));
    return true;
  }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  // Returning false stops the parse and makes sax_parse return false; failed_ records the failure
  // as well.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    failed_ = true;
    return false;
  }

  bool failed() const { return failed_; }
  json take() { return std::move(root_); }

 private:
  // The first value becomes the root. Later values go into the innermost open container, appended
  // to an array or assigned under key_ in an object, where a repeated key overwrites the earlier
  // value.
  json* put_and_get(json value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    json& slot = parent[key_];
    slot = std::move(value);
    return &slot;
  }
  bool put(json value) {
    put_and_get(std::move(value));
    return true;
  }

  json root_;
  std::vector<json*> stack_;
  std::string key_;
  bool failed_ = false;
};

// The library's dump escapes the string, and invalid UTF-8 is replaced with U+FFFD rather than
// throwing.
void write_string(std::string& out, const std::string& text) {
  out += json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

// indent is the number of spaces per level, and depth is the level of the value itself. Members go
// on depth + 1 and the closing bracket returns to depth. Example with indent 2: {"a":[1]} becomes
// {, then "a": [ after two spaces, 1 after four, ] after two, then }.
void write_value(std::string& out, const json& value, int indent, int depth) {
  const auto newline = [&](int level) {
    out += '\n';
    out.append(static_cast<std::size_t>(indent * level), ' ');
  };
  switch (value.type()) {
    case json::value_t::object: {
      // Empty containers stay on one line.
      if (value.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      bool first = true;
      for (const auto& [name, member] : value.items()) {  // std::map: byte order of the keys
        if (!first) out += ',';
        first = false;
        newline(depth + 1);
        write_string(out, name);
        out += ": ";
        write_value(out, member, indent, depth + 1);
      }
      newline(depth);
      out += '}';
      return;
    }
    case json::value_t::array: {
      if (value.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      bool first = true;
      for (const json& element : value) {
        if (!first) out += ',';
        first = false;
        newline(depth + 1);
        write_value(out, element, indent, depth + 1);
      }
      newline(depth);
      out += ']';
      return;
    }
    case json::value_t::string:
      write_string(out, value.get_ref<const std::string&>());
      return;
    case json::value_t::binary: {
      const auto& bytes = value.get_binary();
      out.append(bytes.begin(), bytes.end());
      return;
    }
    case json::value_t::number_float:
      if (!std::isfinite(value.get<double>())) {
        out += "null";
        return;
      }
      out += value.dump();
      return;
    default:
      out += value.dump();
      return;
  }
}

}  // namespace

std::optional<json> parse_json_keeping_numbers(std::string_view text) {
  KeepNumbers builder;
  bool ok = false;
  try {
    // The final true asks for strict parsing, so text after the value is an error. Any exception
    // from the parse also yields none.
    ok = json::sax_parse(text, &builder, json::input_format_t::json, true);
  } catch (...) {
    return std::nullopt;
  }
  if (!ok || builder.failed()) return std::nullopt;
  return builder.take();
}

std::string write_json_pretty(const json& value, int indent) {
  std::string out;
  write_value(out, value, indent, 0);
  return out;
}

}  // namespace tw
