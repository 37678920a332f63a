// Rendered screenshots of an app folder: the list of pictures (an older `screenshots` folder, or
// `store/renders` with a demo game's own renders), one picture as a data URL, and replacing one
// picture with a picked file. Only files inside the folder are ever read or written.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

#include <unistd.h>

#include "app_target.h"
#include "envelope.h"
#include "handlers.h"
#include "session.h"
#include "timefmt.h"
#include "writes.h"

namespace standin::handlers {

namespace {

namespace fs = std::filesystem;

// Upper bound of 16 MiB (16,777,216 bytes). It applies to a picture read into a data URL and to a
// file copied by art_replace; the file's size is checked before its bytes are read.
constexpr std::uintmax_t max_picture_bytes = 16u * 1024u * 1024u;

// Pixel width and height as read from a PNG header.
struct Size {
  std::uint32_t w = 0;
  std::uint32_t h = 0;
};

// Reads four bytes as a big-endian number, the byte order PNG uses: bytes 00 00 01 2C give 300. p
// must point at four readable bytes.
std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The pixel size from a PNG's header; nothing for anything that is not a PNG.
std::optional<Size> png_size(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char head[24] = {};
  // A file shorter than 24 bytes fails the read and counts as not a PNG. The 24 bytes cover the
  // signature, the first chunk's length and type, and the width and height.
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return std::nullopt;
  static constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (!std::equal(std::begin(signature), std::end(signature), head)) return std::nullopt;
  // The first chunk must be IHDR. Its type sits at offset 12, and its data starts with the width
  // at 16 and the height at 20.
  if (std::string(reinterpret_cast<char*>(head + 12), 4) != "IHDR") return std::nullopt;
  return Size{be32(head + 16), be32(head + 20)};
}

// Returns params.project only when it is present and is a string; an empty string still passes
// here.
std::optional<std::string> folder_of(const Call& call) {
  const auto project = call.params.find("project");
  if (project == call.params.end() || !project->is_string()) return std::nullopt;
  return project->get<std::string>();
}

// Lists the directories (dirs true) or regular files (dirs false) directly inside dir, sorted by
// full path so listings come out in a stable order. A missing or unreadable dir gives an empty
// list, and an error partway stops the walk with what was found so far.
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

// Base64 with padding: each 3 bytes become 4 characters, and a trailing 1 or 2 bytes become 2 or 3
// characters plus "==" or "=". For example, 4 input bytes give one full group and one leftover, 8
// characters in all, matching the reserve of (4 + 2) / 3 * 4 = 8.
std::string base64(const std::string& bytes) {
  static constexpr char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // The test i + 2 < size takes whole groups only, so the loop leaves 0, 1 or 2 bytes for the
  // branches below.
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


// The checksum that PNG chunks carry. The 256-entry table is built once, on the first call, and
// reused after that.
std::uint32_t crc32(const std::string& bytes) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Appends v as four big-endian bytes, the order PNG uses for lengths, sizes and checksums.
void put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// Appends one PNG chunk: the body length (not counting type or checksum), the four-character type,
// the body, then the CRC over type and body together. type must have at least four characters.
void chunk(std::string& out, const char* type, const std::string& body) {
  put32(out, static_cast<std::uint32_t>(body.size()));
  const std::string typed = std::string(type, 4) + body;
  out += typed;
  put32(out, crc32(typed));
}

// Which demo renders a game has: file (relative to the renders folder), picture size, colour.
struct DemoRender {
  std::string lang;
  std::string store;
  std::string size;
  std::string label;
  std::string row_issue;  // "error:..." or "warn:..."
  std::string file;
  // Pixel size of the generated picture, used when no file on disk takes the entry's place.
  std::uint32_t w = 0, h = 0;
  // Same "level:message" form as row_issue, or empty; it belongs to this one tile only.
  std::string tile_issue;
  bool video = false;  // `file` is then the poster
  bool huge = false;   // answered as too large to preview
};

// Builds the fixed demo list for the stores the target is on. A target on both stores gets the App
// Store entries first, then the Google Play ones; a target on neither gets an empty list. Entries
// of one row (same lang and size) carry the same row_issue text.
std::vector<DemoRender> demo_renders(const AppTarget& target) {
  std::vector<DemoRender> out;
  const auto add = [&](DemoRender r) { out.push_back(std::move(r)); };
  if (target.on_apple()) {
    for (int i = 1; i <= 5; ++i) {
      char name[16];
      // "%02d" zero-pads, so i = 3 gives "03.png".
      std::snprintf(name, sizeof name, "%02d.png", i);
      add({"en-US", "apple", "iphone-6.9", "iPhone 6.9\"", "", std::string("en-US/iphone-6.9/") + name, 43, 93,
           i == 3 ? "warn:The caption runs into the Dynamic Island area" : ""});
    }
    for (int i = 1; i <= 2; ++i) {
      add({"en-US", "apple", "ipad-13", "iPad 13\"", "error:The App Store wants at least 3 iPad screenshots; 2 found",
           "en-US/ipad-13/0" + std::to_string(i) + ".png", 60, 80, ""});
    }
    // The trailing true sets video, so this entry's file is the poster and project_renders derives
    // the .mp4 name from it.
    add({"en-US", "apple", "previews", "App previews", "", "en-US/previews/preview-01.png", 43, 93, "", true});
    for (int i = 1; i <= 3; ++i) {
      add({"de-DE", "apple", "iphone-6.9", "iPhone 6.9\"", "", "de-DE/iphone-6.9/0" + std::to_string(i) + ".png", 43, 93, ""});
    }
  }
  if (target.on_play()) {
    for (int i = 1; i <= 4; ++i) {
      add({"en-US", "play", "phone", "Phone", "", "en-US/phone/0" + std::to_string(i) + ".png", 54, 96, ""});
    }
    add({"en-US", "play", "feature", "Feature graphic", "", "en-US/feature/feature.png", 64, 31, ""});
    add({"en-US", "play", "tablet-10", "10-inch tablet", "", "en-US/tablet-10/01.png", 80, 60, ""});
    // The last two values set video false and huge true. project_render then refuses this picture
    // as too large, and the listing reports a larger byte count for it.
    add({"en-US", "play", "tablet-10", "10-inch tablet", "", "en-US/tablet-10/02.png", 80, 60,
         "error:Larger than 8 MB: Google Play refuses it", false, true});
    for (int i = 1; i <= 2; ++i) {
      add({"de-DE", "play", "phone", "Phone", "warn:Only 2 phone screenshots: Google Play shows at least 4 in its gallery",
           "de-DE/phone/0" + std::to_string(i) + ".png", 54, 96, ""});
    }
  }
  return out;
}

// Splits "level:message" at the first colon into an object, and empty text gives null. Text
// without a colon gives the whole text as both level and msg: find returns npos, and npos + 1
// wraps to 0.
json issue_of(const std::string& text) {
  if (text.empty()) return nullptr;
  const auto colon = text.find(':');
  return {{"level", text.substr(0, colon)}, {"msg", text.substr(colon + 1)}};
}

// Searches linearly by the path relative to the renders folder. It returns a pointer into all, so
// all must outlive its use, or null when no entry matches.
const DemoRender* demo_render(const std::vector<DemoRender>& all, const std::string& rel_to_renders) {
  for (const auto& r : all) {
    if (r.file == rel_to_renders) return &r;
  }
  return nullptr;
}

std::string lower(std::string text) {
  // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Tests the extension without regard to case: "Shot.PNG" and "a.JPEG" pass, while "a.gif" and a
// name with no extension do not.
bool picture_name(const fs::path& file) {
  const std::string ext = lower(file.extension().string());
  return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

// The path `asked` names inside the folder `root` (already canonical), or nothing when it leads out.
std::optional<fs::path> inside(const fs::path& root, const std::string& asked) {
  std::error_code ec;
  const fs::path given(asked);
  // Relative names are taken from root, absolute ones as given. weakly_canonical resolves ".",
  // ".." and symlinks in the parts that exist, so a name like "../x" or a link pointing away is
  // judged by where it really lands.
  const fs::path wanted = fs::weakly_canonical(given.is_absolute() ? given : root / given, ec);
  if (ec) return std::nullopt;
  // Compares whole path components, not characters. With root /a/b, the path /a/bc is refused
  // while /a/b/c passes, and "../c" resolves to /a/c, differs at the second component and is
  // refused.
  const auto [end, _] = std::mismatch(root.begin(), root.end(), wanted.begin(), wanted.end());
  // The folder itself is refused too, so any result lies strictly below root.
  if (end != root.end() || wanted == root) return std::nullopt;
  return wanted;
}

std::string time_text(fs::file_time_type at) {
  // File times use their own clock, so they are converted to the system clock first, letting
  // to_time_t give the seconds utc_timestamp_at takes.
  const auto sys = std::chrono::time_point_cast<std::chrono::system_clock::duration>(fs::file_time_type::clock::to_sys(at));
  return utc_timestamp_at(std::chrono::system_clock::to_time_t(sys));
}

// Renders folder relative to the app folder. It is also reported as "dir" in the answer and serves
// as the base for demo entry paths.
constexpr const char* renders_dir = "store/renders";

// The older layout: screenshots/<store>/<lang>/<size>/*.png, paths relative to the folder.
json legacy_renders(const std::string& folder, Log& log) {
  const fs::path root = fs::path(folder) / "screenshots";
  std::map<std::string, json> langs;  // by language code, rows in store and size order
  int images = 0;
  for (const auto& store_dir : sorted_entries(root, true)) {
    const std::string store = store_dir.filename().string();
    // Only store folders named apple or play are read; any other name is skipped.
    if (store != "apple" && store != "play") continue;
    for (const auto& lang_dir : sorted_entries(store_dir, true)) {
      for (const auto& size_dir : sorted_entries(lang_dir, true)) {
        json tiles = json::array();
        for (const auto& file : sorted_entries(size_dir, false)) {
          const auto size = png_size(file);
          // Only PNG files become tiles; anything png_size rejects is skipped and not counted.
          if (!size) continue;
          // Here src is relative to the app folder with forward slashes, whereas in the
          // store/renders listing it is relative to the renders folder.
          tiles.push_back({{"kind", "image"},
                           {"w", size->w},
                           {"h", size->h},
                           {"src", fs::relative(file, folder).generic_string()}});
          ++images;
        }
        // A size folder with no PNG adds no row, and a language with no rows never enters langs.
        if (tiles.empty()) continue;
        json& lang = langs[lang_dir.filename().string()];
        if (lang.is_null()) lang = {{"lang", lang_dir.filename().string()}, {"rows", json::array()}};
        lang["rows"].push_back({{"size", size_dir.filename().string()}, {"store", store}, {"tiles", tiles}});
      }
    }
  }
  json list = json::array();
  // Iterating the std::map puts languages in code order.
  for (auto& [code, lang] : langs) list.push_back(lang);
  log.add("info", std::to_string(list.size()) + " languages of rendered screenshots");
  // Legacy answers carry no issues, so errors and warnings stay 0 and dir is empty.
  return {{"dir", ""},
          {"generated", utc_timestamp()},
          {"totals", {{"images", images}, {"videos", 0}, {"errors", 0}, {"warnings", 0}}},
          {"variants", json::array({{{"id", nullptr}, {"langs", list}}})}};
}

}  // namespace

// Builds a valid PNG of w by h RGB pixels in one colour chosen by seed, with a darker two-pixel
// border and a light band. For seed 1 the colour is (93, 157, 121). At 43 by 93 the raw data is
// (43*3+1)*93 = 12090 bytes, which fits in one stored block.
std::string demo_png(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
  // Rows of RGB pixels, each led by filter byte 0, in stored (uncompressed) deflate blocks.
  const unsigned char r = static_cast<unsigned char>(40 + (seed * 53) % 160);
  const unsigned char g = static_cast<unsigned char>(60 + (seed * 97) % 150);
  const unsigned char b = static_cast<unsigned char>(90 + (seed * 31) % 140);
  std::string raw;
  raw.reserve((w * 3 + 1) * h);
  for (std::uint32_t y = 0; y < h; ++y) {
    raw += '\0';
    // With h 93, h/6 is 15 and h/3 is 31, so rows 16 to 30 form the band.
    const bool band = y > h / 6 && y < h / 3;  // a light caption band, so pictures differ visibly
    for (std::uint32_t x = 0; x < w; ++x) {
      // Border pixels get half of each channel, so 93 becomes 46.
      const bool edge = x < 2 || y < 2 || x + 2 >= w || y + 2 >= h;
      raw += static_cast<char>(band ? 240 : edge ? r / 2 : r);
      raw += static_cast<char>(band ? 240 : edge ? g / 2 : g);
      raw += static_cast<char>(band ? 235 : edge ? b / 2 : b);
    }
  }
  // IDAT holds a zlib stream, and the stored deflate blocks below follow these two header bytes.
  std::string z = "\x78\x01";
  std::size_t at = 0;
  do {
    // A stored block holds at most 65535 bytes, so larger pictures are split. When h is 0 and raw
    // is empty, the do-while still writes one empty final block.
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    const bool last = at + n >= raw.size();
    // Only the last block gets the final flag. LEN and its one's complement NLEN follow, low byte
    // first, as stored blocks require.
    z += static_cast<char>(last ? 1 : 0);
    z += static_cast<char>(n & 0xFF);
    z += static_cast<char>(n >> 8);
    z += static_cast<char>(~n & 0xFF);
    z += static_cast<char>((~n >> 8) & 0xFF);
    z.append(raw, at, n);
    at += n;
  } while (at < raw.size());
  // The zlib stream ends with a checksum of the uncompressed bytes, written big-endian: a sums the
  // bytes and bsum sums the running values of a.
  std::uint32_t a = 1, bsum = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    bsum = (bsum + a) % 65521;
  }
  put32(z, (bsum << 16) | a);
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string head;
  put32(head, w);
  put32(head, h);
  head += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, no interlace
  chunk(png, "IHDR", head);
  chunk(png, "IDAT", z);
  // IEND has an empty body, giving length 0 and a CRC of the type alone.
  chunk(png, "IEND", "");
  return png;
}

// The bytes are labelled PNG whatever they hold. In this file only demo_png output and files that
// passed png_size reach it.
std::string png_data_url(const std::string& bytes) { return "data:image/png;base64," + base64(bytes); }

// Uses the older screenshots layout when that folder exists. Otherwise it reads store/renders and
// merges the files with a game target's demo entries. Each tile lands in langs[lang][size], and
// rows are then ordered by store and by demo order.
Outcome project_renders(Call& call) {
  const auto folder = folder_of(call);
  if (!folder) return rpc_error(rpc_code::invalid_params, "project.renders needs params.project (an app folder)");
  const AppTarget target = folder_target(*folder, call.session.world);
  if (target.folder_missing) return rpc_error(rpc_code::invalid_params, "no folder at " + target.project);
  Log log;
  const std::string command = "tidewarden renders --json";
  std::error_code ec;
  // The legacy layout wins whenever a screenshots folder exists, even if store/renders also holds
  // files.
  if (fs::is_directory(fs::path(*folder) / "screenshots", ec)) return envelope_ok(legacy_renders(*folder, log), command, log);

  // store/renders/<lang>/<size>/<file>: files on disk, over a demo game's own renders.
  const fs::path root = fs::path(*folder) / renders_dir;
  // Non-game targets get no demo entries, so only the files on disk are listed.
  const std::vector<DemoRender> demo = target.game ? demo_renders(target) : std::vector<DemoRender>{};
  struct Tile {
    json value;
    std::string row_issue;
    std::string store;
    std::string label;
  };
  std::map<std::string, std::map<std::string, std::vector<Tile>>> langs;  // lang -> size -> tiles
  std::map<std::string, json> on_disk;                                     // rel -> {w, h, bytes}
  // The newest modification time among the listed pictures, reported as the answer's generated
  // time.
  std::optional<fs::file_time_type> newest;
  for (const auto& lang_dir : sorted_entries(root, true)) {
    for (const auto& size_dir : sorted_entries(lang_dir, true)) {
      for (const auto& file : sorted_entries(size_dir, false)) {
        if (!picture_name(file)) continue;
        // JPEG files pass picture_name but have no PNG size, so their w and h are null.
        const auto size = png_size(file);
        // Keys are relative to the renders folder with forward slashes, the same form as
        // DemoRender::file, so a file on disk can take the place of its demo entry.
        const std::string rel = fs::relative(file, root).generic_string();
        on_disk[rel] = {{"w", size ? json(size->w) : json(nullptr)}, {"h", size ? json(size->h) : json(nullptr)},
                        {"bytes", fs::file_size(file, ec)}};
        const auto at = fs::last_write_time(file, ec);
        if (!ec && (!newest || at > *newest)) newest = at;
      }
    }
  }
  int images = 0, videos = 0, errors = 0, warnings = 0;
  // An issue starting with "error:" adds an error, and any other non-empty issue adds a warning.
  const auto count = [&](const std::string& issue) {
    if (issue.rfind("error:", 0) == 0) ++errors;
    else if (!issue.empty()) ++warnings;
  };
  // Row issues repeat on every demo entry of a row, so this map makes each lang/size row count its
  // issue once. The two iPad entries therefore add one error, not two.
  std::map<std::string, bool> row_issue_counted;
  for (const auto& r : demo) {
    json tile;
    const auto disk = on_disk.find(r.file);
    // A file on disk at the demo path wins: its size and byte count replace the demo's, while its
    // issues still come from the demo entry.
    const json w = disk != on_disk.end() ? disk->second["w"] : json(r.w);
    const json h = disk != on_disk.end() ? disk->second["h"] : json(r.h);
    // For a missing file, the byte count is the length demo_png would produce, or a fixed larger
    // figure for huge entries.
    const json bytes = disk != on_disk.end() ? disk->second["bytes"] : json(r.huge ? 9437184 : demo_png(r.w, r.h, 1).size());
    if (r.video) {
      // Swaps the last four characters, so "en-US/previews/preview-01.png" becomes
      // "en-US/previews/preview-01.mp4" and the png stays as poster. Video tiles report fixed size
      // and byte figures, not the poster's.
      const std::string video = r.file.substr(0, r.file.size() - 4) + ".mp4";
      tile = {{"src", video}, {"name", fs::path(video).filename().string()}, {"kind", "video"}, {"poster", r.file},
              {"w", 886}, {"h", 1920}, {"bytes", 4718592}};
      ++videos;
    } else {
      tile = {{"src", r.file}, {"name", fs::path(r.file).filename().string()}, {"kind", "image"}, {"w", w}, {"h", h}, {"bytes", bytes}};
      ++images;
    }
    tile["issues"] = r.tile_issue.empty() ? json::array() : json::array({issue_of(r.tile_issue)});
    count(r.tile_issue);
    const std::string row_key = r.lang + "/" + r.size;
    if (!row_issue_counted[row_key]) {
      count(r.row_issue);
      row_issue_counted[row_key] = true;
    }
    langs[r.lang][r.size].push_back({tile, r.row_issue, r.store, r.label});
    // Erasing the matched file leaves on_disk holding only files that no demo entry names, for the
    // next loop.
    on_disk.erase(r.file);
  }
  for (const auto& [rel, facts] : on_disk) {  // files of the folder the demo does not know
    const fs::path p(rel);
    const auto parts = std::vector<std::string>(p.begin(), p.end());
    // Only paths of exactly lang/size/file are placed into rows.
    if (parts.size() != 3) continue;
    const std::string size = parts[1];
    // The store is guessed from the size name: a name starting with "iphone" or "ipad" goes to the
    // App Store, anything else to Google Play. The size name also serves as the row label.
    const std::string store = size.rfind("iphone", 0) == 0 || size.rfind("ipad", 0) == 0 ? "apple" : "play";
    langs[parts[0]][size].push_back({{{"src", rel}, {"name", parts[2]}, {"kind", "image"}, {"w", facts["w"]}, {"h", facts["h"]},
                                      {"bytes", facts["bytes"]}, {"issues", json::array()}},
                                     "", store, size});
    ++images;
  }
  json list = json::array();
  for (auto& [lang, sizes] : langs) {
    json rows = json::array();
    // App Store rows first, then Google Play, each in the demo's order of sizes.
    for (const std::string store : {"apple", "play"}) {
      // Sizes named by this language's demo entries for the store come first, in demo order. Sizes
      // found only on disk follow, in the map's alphabetical order.
      std::vector<std::string> order;
      for (const auto& r : demo) {
        if (r.lang == lang && r.store == store && std::find(order.begin(), order.end(), r.size) == order.end()) order.push_back(r.size);
      }
      for (const auto& [size, tiles] : sizes) {
        // A size's store is taken from its first tile. Demo tiles were pushed before disk-only
        // ones, so the demo decides for mixed rows.
        if (tiles.front().store == store && std::find(order.begin(), order.end(), size) == order.end()) order.push_back(size);
      }
      for (const auto& size : order) {
        // Every size in order already has tiles, so operator[] finds an existing entry.
        const auto& tiles = sizes[size];
        json row = {{"size", size}, {"label", tiles.front().label}, {"store", store}, {"tiles", json::array()}};
        // The row takes its label and its issue from its first tile.
        row["issues"] = tiles.front().row_issue.empty() ? json::array() : json::array({issue_of(tiles.front().row_issue)});
        for (const auto& t : tiles) row["tiles"].push_back(t.value);
        rows.push_back(std::move(row));
      }
    }
    list.push_back({{"lang", lang}, {"rows", rows}});
  }
  // With no picture on disk, the time falls back to a fixed time of day on the date utc_date(0)
  // gives.
  const std::string generated = newest ? time_text(*newest) : utc_date(0) + "T06:00:00Z";
  log.add("renders", std::to_string(images) + " images, " + std::to_string(videos) + " previews in " + renders_dir);
  return envelope_ok({{"dir", renders_dir},
                      {"generated", generated},
                      {"totals", {{"images", images}, {"videos", videos}, {"errors", errors}, {"warnings", warnings}}},
                      {"variants", json::array({{{"id", ""}, {"langs", list}}})}},
                     command, log);
}

// args.file: a path inside the app folder; anything that resolves outside it is refused. A
// demo game's own renders that are not on disk answer their generated picture.
Outcome project_render(Call& call) {
  const auto folder = folder_of(call);
  if (!folder) return rpc_error(rpc_code::invalid_params, "project.render needs params.project (an app folder)");
  const auto args = call.params.find("args");
  // A missing args.file, or args that is not an object, becomes null and is refused below the same
  // way as an empty string.
  const json file_arg = args != call.params.end() && args->is_object() ? args->value("file", json(nullptr)) : json(nullptr);
  if (!file_arg.is_string() || file_arg.get<std::string>().empty()) {
    return rpc_error(rpc_code::invalid_params, "project.render needs args.file (a path inside the app folder)");
  }
  const std::string asked = file_arg.get<std::string>();
  const std::string command = "tidewarden render " + asked;
  Log log;
  std::error_code ec;
  // The folder is made canonical so inside() compares real paths; a missing folder fails here.
  const fs::path root = fs::canonical(*folder, ec);
  if (ec) return envelope_failed("no folder at " + *folder, command, log);
  const auto wanted = inside(root, asked);
  if (!wanted) return envelope_failed("refused: " + asked + " is not inside the app folder", command, log);
  // The demo fallback applies only when nothing exists at the path; a file on disk is always
  // served as it is.
  if (!fs::exists(*wanted, ec)) {
    const AppTarget target = folder_target(*folder, call.session.world);
    const std::vector<DemoRender> demo = target.game ? demo_renders(target) : std::vector<DemoRender>{};
    // A path outside store/renders gives a name starting with "..". That name matches no demo
    // entry, so the call falls through to the refusal below.
    const std::string rel = wanted->lexically_relative(root / renders_dir).generic_string();
    if (const DemoRender* r = demo_render(demo, rel)) {
      if (r->huge) return envelope_failed("picture too large: " + asked, command, log);
      log.add("info", "rendered " + asked);
      // The seed comes from the relative path, where crc32 % 97 gives 0 to 96, so each demo
      // picture keeps the same colour from call to call.
      return envelope_ok({{"dataUrl", png_data_url(demo_png(r->w, r->h, static_cast<std::uint32_t>(crc32(rel) % 97)))}}, command, log);
    }
  }
  // Only PNG files are served, so a JPEG inside the folder is refused here too.
  if (!fs::is_regular_file(*wanted, ec) || !png_size(*wanted)) {
    return envelope_failed("not a rendered picture: " + asked, command, log);
  }
  // A size that cannot be read also refuses, because ec is then set.
  if (fs::file_size(*wanted, ec) > max_picture_bytes || ec) {
    return envelope_failed("picture too large: " + asked, command, log);
  }
  std::ifstream in(*wanted, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  log.add("info", "rendered " + asked);
  return envelope_ok({{"dataUrl", png_data_url(bytes)}}, command, log);
}

// args.from: the picked picture (an absolute path); args.to: the picture to replace, inside the
// app folder. The dry run says what would change; the confirmed run copies the file over.
Outcome art_replace(Call& call) {
  const auto folder = folder_of(call);
  if (!folder) return rpc_error(rpc_code::invalid_params, "art.replace needs params.project (an app folder)");
  const json args = call.args();
  if (!args.is_object() || !args.value("from", json()).is_string() || !args.value("to", json()).is_string() ||
      args["from"].get<std::string>().empty() || args["to"].get<std::string>().empty()) {
    return rpc_error(rpc_code::invalid_params, "art.replace needs args.from (the picked file) and args.to (a path inside the app folder)");
  }
  const std::string from = args["from"].get<std::string>();
  const std::string to = args["to"].get<std::string>();
  // When apply is false, the lambda stops after building the diff. Only with apply true does it
  // write into the folder.
  return confirmed_write(call, [&](bool apply, Log& log) -> json {
    const std::string command = "tidewarden art replace";
    std::error_code ec;
    const fs::path root = fs::canonical(*folder, ec);
    if (ec) return envelope_failed("no folder at " + *folder, command, log);
    const fs::path source(from);
    // source must be an absolute path to a regular file. It may lie outside the app folder, since
    // it is only read.
    if (!source.is_absolute() || !fs::is_regular_file(source, ec)) return envelope_failed("no file at " + from, command, log);
    // Only the names are checked, not the contents.
    if (!picture_name(source) || !picture_name(fs::path(to))) return envelope_failed("only .png and .jpg pictures can be replaced", command, log);
    const auto size = fs::file_size(source, ec);
    if (ec || size > max_picture_bytes) return envelope_failed("picture too large: " + from, command, log);
    // An absolute to is refused outright, even when it lies inside the folder. inside() then
    // refuses relative names that climb out.
    if (fs::path(to).is_absolute()) return envelope_failed("refused: " + to + " must be a path inside the app folder", command, log);
    const auto target = inside(root, to);
    if (!target) return envelope_failed("refused: " + to + " is not inside the app folder", command, log);
    std::ifstream in(source, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // exists decides whether the diff shows the old file's size as a removed line.
    const bool exists = fs::exists(*target, ec);
    json diff = json::array();
    if (exists) diff.push_back("- " + to + " (" + std::to_string(fs::file_size(*target, ec)) + " bytes)");
    diff.push_back("+ " + to + " (" + std::to_string(bytes.size()) + " bytes, from " + source.filename().string() + ")");
    log.add("art", "replace " + to + " with " + from);
    if (!apply) {
      log.add("art", "dry run: nothing was changed");
      return envelope_ok({{"from", from}, {"to", to}, {"bytes", bytes.size()}, {"diff", diff}}, command, log);
    }
    // Missing parent folders of the target are created. An error here surfaces as a failed write
    // below.
    fs::create_directories(target->parent_path(), ec);
    // The temporary file sits beside the target, so rename stays within one directory. The process
    // id in its name keeps two processes from sharing a temp name.
    const fs::path temp = target->parent_path() / (".tmp-" + std::to_string(::getpid()) + "-" + target->filename().string());
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      // The inner block closes the stream, flushing it, before the rename.
      if (!out) return envelope_failed("cannot write " + to, command, log);
    }
    // rename replaces any existing target in one step. If it fails, the temp file is removed and
    // the target stays as it was.
    fs::rename(temp, *target, ec);
    if (ec) {
      fs::remove(temp, ec);
      return envelope_failed("cannot write " + to, command, log);
    }
    log.add("art", "replaced " + to);
    return envelope_ok({{"from", from}, {"to", to}, {"bytes", bytes.size()}, {"diff", diff}}, command, log);
  });
}

}  // namespace standin::handlers
