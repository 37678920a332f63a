/*
 * Reads the compiled-in tools manifest strictly into the Manifest structs. Each record is a list
 * of Member entries, each pairing a field name with a reader that writes into the output struct.
 * read_object walks an object's members in document order and sends each to its reader. It refuses
 * repeated names and missing listed fields. The JSON is parsed keeping duplicates so these checks
 * can see them, and every error comes back as text prefixed with "tools manifest: ".
 */
#include "tools/manifest.h"

#include "commands/args.h"
#include "core/str_cat.h"
#include "workspace/json.h"

#include <functional>
#include <span>

namespace tw {

namespace {

using OJson = nlohmann::ordered_json;
using Problem = std::optional<std::string>;

// Builds messages of the form "invalid type: {description}, expected {expected}". The value is
// converted to nlohmann::json for describe_json_value.
Problem wrong_type(const OJson& value, std::string_view expected) {
  return str_cat("invalid type: ", describe_json_value(nlohmann::json(value)), ", expected ", expected);
}

struct Member {
  std::string_view name;
  // read writes through a reference captured to the output struct, so a Member must not outlive
  // the struct it fills.
  std::function<Problem(const OJson&)> read;
};

// Reads the listed members of an object in document order; a repeated name (listed or not)
// or a missing listed member is refused.
Problem read_object(const OJson& value, std::string_view record, std::span<const Member> members) {
  if (!value.is_object()) return wrong_type(value, str_cat("struct ", record));
  std::vector<bool> seen(members.size(), false);
  std::vector<std::string_view> names;
  for (const auto& [name, member] : value.items()) {
    // Each name is compared with all earlier ones, so a repeat is refused even for names no reader
    // lists.
    for (std::string_view earlier : names)
      if (earlier == name) return str_cat("duplicate field `", name, "`");
    names.push_back(name);
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (members[i].name != name) continue;
      seen[i] = true;
      // The first problem a reader reports ends the walk, and later members are not read.
      if (auto problem = members[i].read(member)) return problem;
      break;
    }
  }
  // Missing fields are checked only after the walk, so a type error anywhere in the object is
  // reported first.
  for (std::size_t i = 0; i < members.size(); ++i)
    if (!seen[i]) return str_cat("missing field `", members[i].name, "`");
  return std::nullopt;
}

Member text(std::string_view name, std::string& out) {
  return {name, [&out](const OJson& v) -> Problem {
            if (!v.is_string()) return wrong_type(v, "a string");
            out = v.get<std::string>();
            return std::nullopt;
          }};
}

Member size_member(std::string_view name, std::uint64_t& out) {
  return {name, [&out](const OJson& v) -> Problem {
            // is_number_unsigned refuses negatives and floats: 12 passes, while -1 and 12.0 fail.
            if (!v.is_number_unsigned()) return wrong_type(v, "u64");
            out = v.get<std::uint64_t>();
            return std::nullopt;
          }};
}

// An object of names to values read by `read_value`.
template <class T, class Read>
Member map_member(std::string_view name, std::map<std::string, T>& out, Read read_value) {
  return {name, [&out, read_value](const OJson& v) -> Problem {
            if (!v.is_object()) return wrong_type(v, "a map");
            for (const auto& [key, item] : v.items()) {
              // A key already present in out is refused, which catches a key repeated inside this
              // map.
              if (out.contains(key)) return str_cat("duplicate field `", key, "`");
              T decoded{};
              // Each value starts default-constructed and is stored only after its reader
              // succeeds.
              if (auto problem = read_value(item, decoded)) return problem;
              out.emplace(key, std::move(decoded));
            }
            return std::nullopt;
          }};
}

template <class T, class Read>
Problem read_list(const OJson& v, std::vector<T>& out, Read read_item) {
  if (!v.is_array()) return wrong_type(v, "a sequence");
  for (const auto& item : v) {
    // Items are appended only after they read without a problem, and the first bad item ends the
    // list.
    T decoded{};
    if (auto problem = read_item(item, decoded)) return problem;
    out.push_back(std::move(decoded));
  }
  return std::nullopt;
}

Problem read_text_value(const OJson& v, std::string& out) {
  if (!v.is_string()) return wrong_type(v, "a string");
  out = v.get<std::string>();
  return std::nullopt;
}

Problem read_file_map(const OJson& v, FileMap& out) {
  const Member members[] = {text("from", out.from), text("to", out.to)};
  return read_object(v, "FileMap", members);
}

Problem read_archive(const OJson& v, Archive& out) {
  const Member members[] = {
      text("url", out.url),
      text("sha256", out.sha256),
      size_member("size", out.size),
      text("kind", out.kind),
      {"files", [&out](const OJson& f) { return read_list(f, out.files, read_file_map); }},
  };
  return read_object(v, "Archive", members);
}

Problem read_ffmpeg(const OJson& v, Ffmpeg& out) {
  const Member members[] = {
      text("version", out.version),
      text("license", out.license),
      text("licenseUrl", out.license_url),
      map_member("sources", out.sources, read_text_value),
      map_member("targets", out.targets,
                 [](const OJson& list, std::vector<Archive>& archives) {
                   return read_list(list, archives, read_archive);
                 }),
  };
  return read_object(v, "Ffmpeg", members);
}

Problem read_chrome(const OJson& v, Chrome& out) {
  const Member members[] = {
      text("endpoint", out.endpoint),
      text("channel", out.channel),
      map_member("platforms", out.platforms, read_text_value),
      text("macTeamId", out.mac_team_id),
      text("windowsSigner", out.windows_signer),
      text("license", out.license),
      text("licenseUrl", out.license_url),
  };
  return read_object(v, "Chrome", members);
}

}  // namespace

std::expected<Manifest, std::string> parse_tools_manifest(std::string_view text) {
  // Duplicates are kept so that read_object and map_member can refuse them, rather than one copy
  // silently winning.
  auto document = parse_json_keeping_duplicates(text);
  if (!document) return std::unexpected(std::string("tools manifest: expected a JSON document"));
  Manifest manifest;
  const Member members[] = {
      {"generated", [&](const OJson& v) { return read_text_value(v, manifest.generated); }},
      {"ffmpeg", [&](const OJson& v) { return read_ffmpeg(v, manifest.ffmpeg); }},
      {"chrome", [&](const OJson& v) { return read_chrome(v, manifest.chrome); }},
  };
  // Nested problems come back unchanged and gain the prefix only here, once.
  if (auto problem = read_object(*document, "Manifest", members))
    return std::unexpected("tools manifest: " + *problem);
  return manifest;
}

std::expected<Manifest, std::string> load_tools_manifest() { return parse_tools_manifest(tools_manifest_text()); }

}  // namespace tw
