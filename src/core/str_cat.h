// Joins texts and integers into one string (the compiler here has no <format>).
#pragma once

#include <concepts>
#include <string>
#include <string_view>

namespace tw {

namespace str_cat_detail {
template <class Part>
void append(std::string& out, const Part& part) {
  if constexpr (std::same_as<Part, bool>) {
    out += part ? "true" : "false";
  } else if constexpr (std::same_as<Part, char>) {
    out.push_back(part);
  } else if constexpr (std::integral<Part>) {
    out += std::to_string(part);
  } else {
    out += std::string_view(part);
  }
}
}  // namespace str_cat_detail

template <class... Parts>
std::string str_cat(const Parts&... parts) {
  std::string out;
  (str_cat_detail::append(out, parts), ...);
  return out;
}

}  // namespace tw
