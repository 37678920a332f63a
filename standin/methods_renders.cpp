// Rendered screenshots of an app folder: the list of pictures under its `screenshots` folder,
// and one picture as a data URL. Only files inside the folder are ever read.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

#include "app_target.h"
#include "envelope.h"
#include "handlers.h"
#include "session.h"

namespace standin::handlers {

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t max_picture_bytes = 16u * 1024u * 1024u;

struct Size {
  std::uint32_t w = 0;
  std::uint32_t h = 0;
};

std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The pixel size from a PNG's header; nothing for anything that is not a PNG.
std::optional<Size> png_size(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char head[24] = {};
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return std::nullopt;
  static constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (!std::equal(std::begin(signature), std::end(signature), head)) return std::nullopt;
  if (std::string(reinterpret_cast<char*>(head + 12), 4) != "IHDR") return std::nullopt;
  return Size{be32(head + 16), be32(head + 20)};
}

std::optional<std::string> folder_of(const Call& call) {
  const auto project = call.params.find("project");
  if (project == call.params.end() || !project->is_string()) return std::nullopt;
  return project->get<std::string>();
}

std::vector<fs::path> sorted_entries(const fs::path& dir, bool dirs) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (it->is_symlink(kind)) continue;  // a link could lead out of the folder
    if (dirs ? it->is_directory(kind) : it->is_regular_file(kind)) out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string base64(const std::string& bytes) {
  static constexpr char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t n = (std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16) |
                            (std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8) |
                            static_cast<unsigned char>(bytes[i + 2]);
    out += table[(n >> 18) & 63];
    out += table[(n >> 12) & 63];
    out += table[(n >> 6) & 63];
    out += table[n & 63];
  }
  if (i + 1 == bytes.size()) {
    const std::uint32_t n = std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16;
    out += table[(n >> 18) & 63];
    out += table[(n >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const std::uint32_t n = (std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16) |
                            (std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8);
    out += table[(n >> 18) & 63];
    out += table[(n >> 12) & 63];
    out += table[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

}  // namespace

// screenshots/<store>/<lang>/<size>/*.png, store "apple" or "play": one row per size.
Outcome project_renders(Call& call) {
  const auto folder = folder_of(call);
  if (!folder) return rpc_error(rpc_code::invalid_params, "project.renders needs params.project (an app folder)");
  const AppTarget target = folder_target(*folder, call.session.world);
  if (target.folder_missing) return rpc_error(rpc_code::invalid_params, "no folder at " + target.project);
  Log log;
  const fs::path root = fs::path(*folder) / "screenshots";
  std::map<std::string, json> langs;  // by language code, rows in store and size order
  for (const auto& store_dir : sorted_entries(root, true)) {
    const std::string store = store_dir.filename().string();
    if (store != "apple" && store != "play") continue;
    for (const auto& lang_dir : sorted_entries(store_dir, true)) {
      for (const auto& size_dir : sorted_entries(lang_dir, true)) {
        json tiles = json::array();
        for (const auto& file : sorted_entries(size_dir, false)) {
          const auto size = png_size(file);
          if (!size) continue;
          tiles.push_back({{"kind", "image"},
                           {"w", size->w},
                           {"h", size->h},
                           {"src", fs::relative(file, *folder).generic_string()}});
        }
        if (tiles.empty()) continue;
        json& lang = langs[lang_dir.filename().string()];
        if (lang.is_null()) lang = {{"lang", lang_dir.filename().string()}, {"rows", json::array()}};
        lang["rows"].push_back({{"size", size_dir.filename().string()}, {"store", store}, {"tiles", tiles}});
      }
    }
  }
  json list = json::array();
  for (auto& [code, lang] : langs) list.push_back(lang);
  log.add("info", std::to_string(list.size()) + " languages of rendered screenshots");
  return envelope_ok({{"variants", json::array({{{"id", nullptr}, {"langs", list}}})}},
                     "tidewarden renders --json", log);
}

// args.file: a path inside the app folder; anything that resolves outside it is refused.
Outcome project_render(Call& call) {
  const auto folder = folder_of(call);
  if (!folder) return rpc_error(rpc_code::invalid_params, "project.render needs params.project (an app folder)");
  const auto args = call.params.find("args");
  const json file_arg = args != call.params.end() && args->is_object() ? args->value("file", json(nullptr)) : json(nullptr);
  if (!file_arg.is_string() || file_arg.get<std::string>().empty()) {
    return rpc_error(rpc_code::invalid_params, "project.render needs args.file (a path inside the app folder)");
  }
  const std::string command = "tidewarden render " + file_arg.get<std::string>();
  Log log;
  std::error_code ec;
  const fs::path root = fs::canonical(*folder, ec);
  if (ec) return envelope_failed("no folder at " + *folder, command, log);
  const fs::path asked = fs::path(file_arg.get<std::string>());
  const fs::path wanted = fs::weakly_canonical(asked.is_absolute() ? asked : root / asked, ec);
  const auto [end, _] = std::mismatch(root.begin(), root.end(), wanted.begin(), wanted.end());
  if (ec || end != root.end() || wanted == root) {
    return envelope_failed("refused: " + file_arg.get<std::string>() + " is not inside the app folder", command, log);
  }
  if (!fs::is_regular_file(wanted, ec) || !png_size(wanted)) {
    return envelope_failed("not a rendered picture: " + file_arg.get<std::string>(), command, log);
  }
  if (fs::file_size(wanted, ec) > max_picture_bytes || ec) {
    return envelope_failed("picture too large: " + file_arg.get<std::string>(), command, log);
  }
  std::ifstream in(wanted, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  log.add("info", "rendered " + file_arg.get<std::string>());
  return envelope_ok({{"dataUrl", "data:image/png;base64," + base64(bytes)}}, command, log);
}

}  // namespace standin::handlers
