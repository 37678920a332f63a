// Two folder tools: the offline config check and the screenshot gallery page.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "app_target.h"
#include "envelope.h"
#include "handlers.h"
#include "writes.h"

namespace standin::handlers {

namespace {

namespace fs = std::filesystem;

// The PNG pictures under screenshots/, relative to the folder, in a stable order.
std::vector<std::string> screenshot_files(const fs::path& root) {
  // Walks `root/screenshots` recursively and keeps regular `.png` files as forward-slash paths
  // relative to `root`, for example `screenshots/ios/a.png`. A missing folder sets `ec` in the
  // constructor, so the loop never runs and the result is empty. Any later iteration error ends
  // the walk early.
  std::vector<std::string> out;
  std::error_code ec;
  const fs::path shots = root / "screenshots";
  for (auto it = fs::recursive_directory_iterator(shots, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // `is_regular_file` follows links, so the extra `is_symlink` test is what keeps a link to a
    // picture out of the list.
    if (it->is_regular_file() && it->path().extension() == ".png" && !it->is_symlink())
      out.push_back(fs::relative(it->path(), root).generic_string());
  }
  // Sorting makes the list independent of the order the directory is read in, so counts and
  // gallery entries come out the same on each run.
  std::sort(out.begin(), out.end());
  return out;
}

// Replaces the five markup characters so that a name or path can sit in element text or a
// double-quoted attribute without ending it, for example `A&B` becomes `A&amp;B`.
std::string html_escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// An index.html, so that the folder's reveal may open it.
constexpr const char* kGalleryPage = "screenshots/index.html";

}  // namespace

// Needs a resolved app folder. A missing folder gives a failed envelope rather than an RPC error.
// Missing config is a problem; missing store ids are only warnings.
Outcome check(Call& call) {
  auto target = resolve_target(call);
  if (!target) return std::unexpected(target.error());
  if (!target->folder) return rpc_error(rpc_code::invalid_params, "check needs params.project (an app folder)");
  const std::string command = "tidewarden check --json";
  Log log;
  if (target->folder_missing) return envelope_failed("no folder at " + target->project, command, log);

  json problems = json::array();
  json warnings = json::array();
  // Progress runs as steps 1 to 3 of 3, one per check below.
  call.step(1, 3, "Reading the config");
  // An empty `config_file` means no config was found in the folder, and that is the only source of
  // problems here.
  if (target->config_file.empty()) {
    problems.push_back({{"code", "config-missing"}, {"message", "no tidewarden.config.ts in " + target->project}});
  } else {
    log.add("check", "config " + (fs::path(target->project) / target->config_file).string());
  }
  call.step(2, 3, "Checking store identities");
  if (!target->on_apple()) warnings.push_back({{"code", "apple-id"}, {"message", "no App Store bundle id in the config"}});
  if (!target->on_play()) warnings.push_back({{"code", "play-id"}, {"message", "no Google Play package name in the config"}});
  call.step(3, 3, "Checking screenshots");
  const auto shots = screenshot_files(target->project);
  log.add("check", std::to_string(shots.size()) + " screenshots in " + target->project + "/screenshots");
  log.add("check", std::to_string(problems.size()) + " problems, " + std::to_string(warnings.size()) + " warnings");
  json data = {{"name", target->name}, {"problems", problems}, {"warnings", warnings}, {"screenshots", shots.size()}};
  // Only problems turn the answer into findings; a folder with warnings alone still answers ok.
  if (!problems.empty()) return envelope_findings(std::move(data), command, log);
  return envelope_ok(std::move(data), command, log);
}

// Runs its work inside `confirmed_write`. With `apply` false it only reports what it would write;
// with `apply` true it builds and writes `screenshots/index.html` from the sorted screenshot list.
Outcome shots_gallery(Call& call) {
  auto target = resolve_target(call);
  if (!target) return std::unexpected(target.error());
  if (!target->folder) return rpc_error(rpc_code::invalid_params, "shots.gallery needs params.project (an app folder)");
  const std::string command = "tidewarden shots gallery";
  return confirmed_write(call, [&](bool apply, Log& log) -> json {
    // The folder check sits inside the write callback, so the dry run and the applied run fail the
    // same way.
    if (target->folder_missing) return envelope_failed("no folder at " + target->project, command, log);
    const fs::path root(target->project);
    const auto shots = screenshot_files(root);
    const fs::path page = root / kGalleryPage;
    // The same data is answered on both paths; only `applied` tells them apart.
    json data = {{"page", kGalleryPage}, {"screenshots", shots.size()}, {"applied", apply}};
    if (!apply) {
      log.add("gallery", "would write " + page.string() + " with " + std::to_string(shots.size()) + " screenshots");
      return envelope_ok(std::move(data), command, log);
    }
    std::string html = "<!doctype html>\n<meta charset=\"utf-8\">\n<title>" + html_escaped(target->name) +
                       " screenshots</title>\n<h1>" + html_escaped(target->name) + "</h1>\n";
    for (const auto& rel : shots) {
      // The page itself lives in `screenshots/`, so each image source drops that prefix to stay
      // relative to the page, for example `screenshots/ios/a.png` becomes `ios/a.png`. Every entry
      // from `screenshot_files` starts with that prefix.
      const std::string inside = rel.substr(std::string("screenshots/").size());
      html += "<figure><img src=\"" + html_escaped(inside) + "\" alt=\"\"><figcaption>" + html_escaped(inside) +
              "</figcaption></figure>\n";
    }
    std::error_code ec;
    // A failure here is not reported directly; it shows up as the stream failing to open, which
    // the check after `close` catches.
    fs::create_directories(page.parent_path(), ec);
    // `trunc` replaces any earlier gallery page in full.
    std::ofstream out(page, std::ios::binary | std::ios::trunc);
    out << html;
    out.close();
    // Testing after `close` covers a failed open as well as a failed write or flush.
    if (!out) return envelope_failed("cannot write " + page.string(), command, log);
    log.add("gallery", "wrote " + page.string());
    return envelope_ok(std::move(data), command, log);
  });
}

}  // namespace standin::handlers
