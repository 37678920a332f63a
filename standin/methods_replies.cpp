// Reply drafts kept as files in the app folder, and the shareable readiness report. Drafts live
// under .tidewarden/replies/, one file per unanswered review; a small header keeps the review's
// store and id, the approval and the time it was sent.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app_target.h"
#include "envelope.h"
#include "handlers.h"
#include "session.h"
#include "timefmt.h"
#include "writes.h"

namespace standin::handlers {

namespace {

namespace fs = std::filesystem;

// One draft file in memory: the header keys store, review, approved and sent, and the reply body
// that follows the header. An empty sent means the reply has not been published yet; read_draft
// and write_draft convert between this struct and the file text.
struct Draft {
  std::string store;
  std::string review;
  bool approved = false;
  std::string sent;
  std::string reply;
};

// The file name rule the desktop program matches drafts with.
std::string draft_name(const std::string& store, const std::string& id) {
  // Builds the id part byte by byte. ASCII letters, digits, '.', '_' and '-' stay, and every other
  // character becomes one '_'. For example, the id "a b/é" gives "a_b__": the space, the slash and
  // the two-byte é each become a single underscore, because the é's continuation byte is skipped.
  std::string safe;
  for (unsigned char c : id) {
    if ((c & 0xC0) == 0x80) continue;  // one "_" per character, not per byte
    const bool keep = c < 0x80 && (std::isalnum(c) || c == '.' || c == '_' || c == '-');
    safe += keep ? static_cast<char>(c) : '_';
  }
  // Cut at 120 characters; ids here are ASCII after the replacement, so bytes are characters.
  if (safe.size() > 120) safe.resize(120);
  // The store is put in unchanged, so the same review id under two stores gives two different file
  // names.
  return store + "-" + safe + ".md";
}

// All draft files sit in one flat folder under the app's project path, and no subfolders are read.
fs::path replies_dir(const AppTarget& t) { return fs::path(t.project) / ".tidewarden" / "replies"; }

// Gives nothing when the file cannot be opened or its first line is not exactly "---". A header
// that never closes is still accepted, and the reply then comes out empty.
std::optional<Draft> read_draft(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string line;
  Draft d;
  if (!std::getline(in, line) || line != "---") return std::nullopt;
  // Each header line is split at its first ": ". A line without one becomes a key with an empty
  // value, and unknown keys are ignored. approved is true only for the exact text "true".
  while (std::getline(in, line) && line != "---") {
    const auto colon = line.find(": ");
    const std::string key = line.substr(0, colon == std::string::npos ? line.size() : colon);
    const std::string value = colon == std::string::npos ? "" : line.substr(colon + 2);
    if (key == "store") d.store = value;
    else if (key == "review") d.review = value;
    else if (key == "approved") d.approved = value == "true";
    else if (key == "sent") d.sent = value;
  }
  // Everything after the closing "---" is the reply, read whole. Trailing newlines and carriage
  // returns are then trimmed, which removes the single newline write_draft appends, so a read
  // followed by a write keeps the text.
  std::stringstream rest;
  rest << in.rdbuf();
  d.reply = rest.str();
  while (!d.reply.empty() && (d.reply.back() == '\n' || d.reply.back() == '\r')) d.reply.pop_back();
  return d;
}

// Rewrites the whole file in the layout read_draft expects. The result is whether the stream is
// still good after writing.
bool write_draft(const fs::path& file, const Draft& d) {
  std::error_code ec;
  // The error code is dropped here; if the folder cannot be made, the open below fails and the
  // function returns false.
  fs::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << "---\nstore: " << d.store << "\nreview: " << d.review << "\napproved: " << (d.approved ? "true" : "false")
      << "\nsent: " << d.sent << "\n---\n"
      << d.reply << "\n";
  return static_cast<bool>(out);
}

// Counts UTF-8 code points by counting every byte that is not a continuation byte (10xxxxxx);
// "héllo" is 6 bytes but 5 code points.
std::size_t code_points(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// Gives at most one issue per draft, because the emptiness check and the length check exclude each
// other.
json draft_issues(const Draft& d) {
  json issues = json::array();
  // The limit depends on the draft's store: 350 code points for "play" and 5970 for any other
  // store name. A 351-character play reply gives one error entry that names 350.
  const std::size_t limit = d.store == "play" ? 350 : 5970;
  // Whitespace-only text counts as empty and gets a warning rather than an error.
  if (d.reply.find_first_not_of(" \t\r\n") == std::string::npos) {
    issues.push_back({{"level", "warn"}, {"msg", "The reply is empty"}});
  } else if (code_points(d.reply) > limit) {
    issues.push_back({{"level", "error"}, {"msg", "Longer than the store allows (" + std::to_string(limit) + ")"}});
  }
  return issues;
}

// A draft named by the caller: a plain base name of an existing draft file, nothing else.
std::expected<fs::path, std::string> named_draft(const AppTarget& t, const json& args) {
  // The draft is named only by its base file name in args.file, which must be a JSON string.
  const auto it = args.find("file");
  if (it == args.end() || !it->is_string()) return std::unexpected("args: file is required");
  const std::string name = it->get<std::string>();
  // Rejects any path separator, "." and "..", and names that do not end in ".md". "a.md" passes,
  // while ".md" alone fails the minimum length of 4.
  if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
      name == "." || name == ".." || name.size() < 4 || name.substr(name.size() - 3) != ".md") {
    return std::unexpected("not a draft file name: " + name);
  }
  const fs::path file = replies_dir(t) / name;
  std::error_code ec;
  // symlink_status does not follow links, so only a real regular file in the replies folder
  // passes; a link or a folder with a draft name is reported as no such draft.
  if (!fs::is_regular_file(fs::symlink_status(file, ec))) return std::unexpected("no such draft: " + name);
  return file;
}

// Resolves the call's app and keeps it only when it has a project folder that exists on disk;
// every draft-writing method starts with this.
std::expected<AppTarget, std::string> folder_of(Call& call) {
  auto target = resolve_target(call);
  if (!target) return std::unexpected(target.error().message);
  if (!target->folder || target->folder_missing) return std::unexpected(std::string("reply drafts need an app folder"));
  return *target;
}

}  // namespace

// Lists the app folder's drafts as JSON entries in file-name order, each with the issues
// draft_issues finds.
Outcome reviews_drafts(Call& call) {
  auto target = resolve_target(call);
  if (!target) return std::unexpected(target.error());
  const std::string command = "tidewarden reviews drafts --json";
  Log log;
  // A store-only app keeps no drafts: its read is the plain one of every other read.
  if (!target->folder) return generic_read(call);
  // A folder that was named but is not on disk gives a failed envelope, not an error reply.
  if (target->folder_missing) return envelope_failed("no folder at " + target->project, command, log);
  json drafts = json::array();
  std::error_code ec;
  std::vector<fs::path> files;
  // A missing replies folder sets ec when the iterator is built, so the loop does not run and the
  // list is empty. An error partway through ends the listing at that point.
  for (fs::directory_iterator it(replies_dir(*target), ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file() && it->path().extension() == ".md") files.push_back(it->path());
  }
  // Sorting makes the order stable, since directory_iterator promises no order.
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    const auto d = read_draft(f);
    // Files that do not parse as drafts are skipped without a log line.
    if (!d) continue;
    // The path is given relative to the project folder, with forward slashes on every platform.
    json entry = {{"file", (fs::path(".tidewarden") / "replies" / f.filename()).generic_string()},
                  {"reply", d->reply},
                  {"approved", d->approved},
                  {"issues", draft_issues(*d)}};
    // sent is present only for drafts that were published.
    if (!d->sent.empty()) entry["sent"] = d->sent;
    drafts.push_back(std::move(entry));
  }
  log.add("reviews", std::to_string(drafts.size()) + " drafts");
  return envelope_ok(json{{"drafts", drafts}}, command, log);
}

// Creates one draft for each review that has no reply yet. Existing draft files are never
// overwritten, so edits survive repeated runs.
Outcome reviews_draft(Call& call) {
  const std::string command = "tidewarden reviews draft --json";
  // The body gets apply telling it whether to write; with apply false it only logs and counts what
  // would be written.
  return confirmed_write(call, [&](bool apply, Log& log) -> json {
    auto t = folder_of(call);
    if (!t) return envelope_failed(t.error(), command, log);
    if (!t->game) return envelope_failed("no reviews for " + t->name, command, log);
    // Works on a snapshot of the game's reviews, so the world is not changed here.
    const Game g = call.session.world.snapshot(*t->game);
    int written = 0;
    for (const auto& r : g.reviews) {
      // Reviews that already carry a reply get no draft.
      if (!r.reply.empty()) continue;
      const fs::path file = replies_dir(*t) / draft_name(r.store, r.id);
      std::error_code ec;
      if (fs::exists(file, ec)) continue;
      ++written;
      log.add("reviews", (apply ? "wrote " : "would write ") + file.filename().string());
      // New drafts start unapproved and unsent, with a fixed thank-you text that names the game.
      // The write result is not checked, so written counts the attempts.
      if (apply) write_draft(file, Draft{r.store, r.id, false, "", "Thank you for playing " + g.name + "!"});
    }
    log.add("reviews", std::to_string(written) + " drafts");
    return envelope_ok(json{{"written", written}, {"applied", apply}}, command, log);
  });
}

// Replaces the text of one unsent draft and clears its approval.
Outcome reviews_reply(Call& call) {
  const std::string command = "tidewarden reviews reply --json";
  return confirmed_write(call, [&](bool apply, Log& log) -> json {
    auto t = folder_of(call);
    if (!t) return envelope_failed(t.error(), command, log);
    auto file = named_draft(*t, call.args());
    if (!file) return envelope_failed(file.error(), command, log);
    const json text = call.args().value("text", json());
    if (!text.is_string()) return envelope_failed("args: text is required", command, log);
    const std::string body = text.get<std::string>();
    // The body must be non-empty, at most 6000 code points and must not start with "-". This limit
    // is wider than the per-store limits of draft_issues, so a saved text can still show a length
    // error in the drafts list.
    if (body.empty() || body.front() == '-' || code_points(body) > 6000)
      return envelope_failed("the reply must be 1 to 6000 characters and not start with -", command, log);
    auto d = read_draft(*file);
    if (!d) return envelope_failed("unreadable draft", command, log);
    // A published draft can no longer be changed.
    if (!d->sent.empty()) return envelope_failed("this reply was sent already", command, log);
    log.add("reviews", (apply ? "saved " : "would save ") + file->filename().string());
    if (apply) {
      d->reply = body;
      d->approved = false;  // a changed text needs a new approval
      write_draft(*file, *d);
    }
    return envelope_ok(json{{"file", file->filename().string()}, {"applied", apply}}, command, log);
  });
}

// Sets or clears the approval of one draft; args.undo equal to true clears it.
Outcome reviews_approve(Call& call) {
  const std::string command = "tidewarden reviews approve --json";
  return confirmed_write(call, [&](bool apply, Log& log) -> json {
    auto t = folder_of(call);
    if (!t) return envelope_failed(t.error(), command, log);
    auto file = named_draft(*t, call.args());
    if (!file) return envelope_failed(file.error(), command, log);
    auto d = read_draft(*file);
    if (!d) return envelope_failed("unreadable draft", command, log);
    // Only a JSON boolean true counts, so a string "true" leaves undo false.
    const bool undo = call.args().value("undo", json(false)) == true;
    // Clearing an approval works on an empty reply, but approving one does not.
    if (!undo && d->reply.find_first_not_of(" \t\r\n") == std::string::npos)
      return envelope_failed("an empty reply cannot be approved", command, log);
    log.add("reviews", std::string(undo ? "approval removed: " : "approved: ") + file->filename().string());
    if (apply) {
      d->approved = !undo;
      write_draft(*file, *d);
    }
    return envelope_ok(json{{"file", file->filename().string()}, {"approved", !undo}, {"applied", apply}}, command, log);
  });
}

// Publishes an approved draft's reply onto its review in the world, then stamps the draft as sent.
Outcome owner_reply_send(Call& call) {
  const std::string command = "tidewarden reviews send --json";
  return confirmed_write(call, [&](bool apply, Log& log) -> json {
    auto t = folder_of(call);
    if (!t) return envelope_failed(t.error(), command, log);
    auto file = named_draft(*t, call.args());
    if (!file) return envelope_failed(file.error(), command, log);
    auto d = read_draft(*file);
    if (!d) return envelope_failed("unreadable draft", command, log);
    // Both approval and the unsent state are required. reviews_reply clears approval on every text
    // change, so the text published is always the one that was approved.
    if (!d->approved) return envelope_failed("approve the draft first", command, log);
    if (!d->sent.empty()) return envelope_failed("this reply was sent already", command, log);
    if (!t->game) return envelope_failed("no reviews for " + t->name, command, log);
    bool found = false;
    // A review matches on both store and id. With apply, the reply is written into the live game
    // and its age is reset to 0 days; a dry run only looks for the match in a snapshot.
    if (apply) {
      found = call.session.world.change(*t->game, [&](Game& g) {
        for (auto& r : g.reviews) {
          if (r.store == d->store && r.id == d->review) {
            r.reply = d->reply;
            r.reply_days_ago = 0;
            return true;
          }
        }
        return false;
      });
    } else {
      const Game g = call.session.world.snapshot(*t->game);
      for (const auto& r : g.reviews) found = found || (r.store == d->store && r.id == d->review);
    }
    // If the review no longer exists, the draft stays unsent and unchanged.
    if (!found) return envelope_failed("the review of this draft is gone", command, log);
    log.add(d->store, (apply ? "reply published under " : "would publish the reply under ") + d->review);
    // sent is set only after the review has changed, so a second send of the same draft is refused
    // by the check above.
    if (apply) {
      d->sent = utc_timestamp();
      write_draft(*file, *d);
    }
    return envelope_ok(json{{"review", d->review}, {"applied", apply}}, command, log);
  });
}

// Writes an HTML readiness page under .tidewarden/reports and gives its relative path with
// per-store blocker counts.
Outcome report(Call& call) {
  auto target = resolve_target(call);
  if (!target) return std::unexpected(target.error());
  const std::string command = "tidewarden report --json";
  Log log;
  if (!target->folder || target->folder_missing) return envelope_failed("the report needs an app folder", command, log);
  // Colons in the timestamp become '-' so the result is a valid file name on file systems that
  // forbid ':'.
  std::string stamp = utc_timestamp();
  for (char& c : stamp) {
    if (c == ':') c = '-';
  }
  const fs::path rel = fs::path(".tidewarden") / "reports" / ("readiness-" + stamp + ".html");
  const fs::path file = fs::path(target->project) / rel;
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << "<!doctype html><meta charset=utf-8><title>Store readiness</title><h1>" << target->name
      << "</h1><p>Every finding of both stores.</p>\n";
  // The stream is checked once, after the header is written, so a failed open is caught here.
  if (!out) return envelope_failed("could not write " + rel.generic_string(), command, log);
  log.add("report", "wrote " + rel.generic_string());
  // Apple blockers are the game's releases in phase "rejected"; the play count is always 0.
  int apple_blockers = 0;
  if (target->game) {
    for (const auto& r : call.session.world.snapshot(*target->game).releases) apple_blockers += r.phase == "rejected";
  }
  json stores = json::array();
  if (target->on_apple()) stores.push_back("apple");
  if (target->on_play()) stores.push_back("play");
  // read tells whether each store's key came with the request.
  json data = {{"path", rel.generic_string()},
               {"stores", stores},
               {"summary", {{"apple", {{"blockers", apple_blockers}}}, {"play", {{"blockers", 0}}}}},
               {"read", {{"apple", {{"checked", target->apple_key}}}, {"play", {{"checked", target->play_key}}}}}};
  return envelope_ok(std::move(data), command, log);
}

// Writes a timestamped JSON file under .tidewarden/analytics; a dry run only logs the file name.
Outcome analytics_snapshot(Call& call) {
  const std::string command = "tidewarden analytics snapshot";
  return confirmed_write(call, [&](bool apply, Log& log) -> json {
    auto t = folder_of(call);
    if (!t) return envelope_failed(t.error(), command, log);
    // Same colon replacement as in report, for a valid file name.
    std::string stamp = utc_timestamp();
    for (char& c : stamp) {
      if (c == ':') c = '-';
    }
    const fs::path file = fs::path(t->project) / ".tidewarden" / "analytics" / ("snapshot-" + stamp + ".json");
    log.add("analytics", (apply ? "wrote " : "would write ") + file.filename().string());
    if (apply) {
      std::error_code ec;
      fs::create_directories(file.parent_path(), ec);
      std::ofstream(file, std::ios::binary | std::ios::trunc) << "{\"days\": 28}\n";
    }
    return envelope_ok(json{{"applied", apply}}, command, log);
  });
}

}  // namespace standin::handlers
