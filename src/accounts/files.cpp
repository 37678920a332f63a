#include "accounts/files.h"

#include "core/text.h"
#include "core/utf8.h"
#include "sidecar/confirmed_write.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/unique_fd.h"

namespace tw {

namespace {

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

std::string ascii_lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

const char* kExportRefusal = "export: unknown kind or empty name";

}  // namespace

const FolderPicker& image_picker() {
  static const FolderPicker picker{"Choose an image (PNG or JPEG)", "Image", {"png", "jpg", "jpeg"},
                                   "pick a .png or .jpg file"};
  return picker;
}

const FolderPicker& price_sheet_picker() {
  static const FolderPicker picker{"Choose a price sheet (CSV)", "CSV", {"csv"}, "a price sheet is a .csv file"};
  return picker;
}

std::expected<nlohmann::ordered_json, std::string> pick_app_folder_file(Guarded<Workspace>& workspace,
                                                                         std::string_view project_id,
                                                                         const FolderPicker& picker,
                                                                         const PickInFolderFn& pick) {
  std::filesystem::path folder;
  {
    auto held = workspace.lock();
    if (!held) return fail("state poisoned");
    const auto& projects = (*held)->projects;
    auto it = std::find_if(projects.begin(), projects.end(), [&](const Project& p) { return p.id == project_id; });
    if (it == projects.end()) return fail("unknown project");
    folder = it->path;
  }
  auto chosen = pick(picker, folder);
  if (!chosen) return fail(chosen.error());
  if (!*chosen) return nlohmann::ordered_json(nullptr);
  const std::filesystem::path& file = **chosen;
  const std::string name = file.filename().string();
  const auto dot = name.rfind('.');
  const std::string extension = dot == std::string::npos ? std::string() : ascii_lower(name.substr(dot + 1));
  const bool accepted = dot != std::string::npos &&
                        std::find(picker.extensions.begin(), picker.extensions.end(), extension) != picker.extensions.end();
  if (!accepted) return fail(picker.wrong_kind);
  return nlohmann::ordered_json(lossy_utf8(file.string()));
}

std::expected<std::string, std::string> export_base_name(std::string_view name, std::string_view kind) {
  if (kind != "csv" && kind != "md" && kind != "json" && kind != "txt") return fail(kExportRefusal);
  const std::string cut(first_scalars(name, 120));
  std::string cleaned;
  for (std::size_t at = 0; at < cut.size();) {
    std::size_t length = utf8_sequence_length(cut, at);
    bool keep = false;
    if (length == 0) {
      length = 1;
    } else {
      const char32_t c = utf8_code_point(cut, at, length);
      keep = g_unichar_isalnum(static_cast<gunichar>(c)) || c == U' ' || c == U'(' || c == U')' || c == U'-' ||
             c == U'.' || c == U'_';
    }
    if (keep) cleaned.append(cut, at, length);
    else cleaned.push_back('-');
    at += length;
  }
  std::string base(trim_white_space(cleaned));
  base.erase(0, base.find_first_not_of('.') == std::string::npos ? base.size() : base.find_first_not_of('.'));
  base = std::string(trim_white_space(base));
  const std::string ending = "." + std::string(kind);
  if (base.ends_with(ending)) base.erase(base.size() - ending.size());
  while (!base.empty() && base.back() == '.') base.pop_back();
  if (base.empty()) return fail(kExportRefusal);
  return base;
}

std::expected<nlohmann::ordered_json, std::string> export_save(const ExportRequest& request, const ExportDialogs& dialogs,
                                                               const std::optional<std::filesystem::path>& home) {
  auto base = export_base_name(request.name, request.kind);
  if (!base) return fail(base.error());
  if (request.content.size() > kMaxExportBytes) return fail("export: too big");
  if (request.personal) {
    auto confirmed = dialogs.confirm(
        "This file contains personal data: reviewer names, review texts and where they wrote from.\n\n"
        "Keep it on this computer (for example in the app's .tidewarden folder, which git ignores). Do not put it "
        "into issues, docs, chats or commits.",
        "Personal data", "Save on this computer");
    if (!confirmed) return fail(confirmed.error());
    if (!*confirmed) return nlohmann::ordered_json(nullptr);
  }
  auto chosen = dialogs.save(*base + "." + request.kind, request.kind);
  if (!chosen) return fail(chosen.error());
  if (!*chosen) return nlohmann::ordered_json(nullptr);
  const std::filesystem::path& file = **chosen;

  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0) return fail(std::string("export: ") + std::strerror(errno));
  for (std::string_view rest = request.content; !rest.empty();) {
    const ssize_t n = ::write(fd.get(), rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::string("export: ") + std::strerror(errno));
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  if (fd.close() != 0) return fail(std::string("export: ") + std::strerror(errno));
  return nlohmann::ordered_json(tilde_home(lossy_utf8(file.string()), home));
}

}  // namespace tw
