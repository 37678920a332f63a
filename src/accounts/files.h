// Files the pages ask the user for (an image or a price sheet of an app folder) and files
// they hand over to be saved (exports). Pages never touch files themselves.
#pragma once

#include "commands/error.h"
#include "core/guarded.h"
#include "workspace/records.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

inline constexpr std::size_t kMaxExportBytes = 16777216;

struct FolderPicker {
  std::string title;
  std::string filter_name;
  std::vector<std::string> extensions;  // also the accepted ones
  std::string wrong_kind;
};
const FolderPicker& image_picker();
const FolderPicker& price_sheet_picker();

// Shows an open-file dialog starting in the folder and waits.
using PickInFolderFn = std::function<std::expected<std::optional<std::filesystem::path>, std::string>(
    const FolderPicker&, const std::filesystem::path& start)>;

// The chosen file's path, null when cancelled. After the caller guard.
std::expected<nlohmann::ordered_json, std::string> pick_app_folder_file(Guarded<Workspace>& workspace,
                                                                         std::string_view project_id,
                                                                         const FolderPicker& picker,
                                                                         const PickInFolderFn& pick);

// The suggested file name without its extension, or "export: unknown kind or empty name".
std::expected<std::string, std::string> export_base_name(std::string_view name, std::string_view kind);

struct ExportRequest {
  std::string name;
  std::string kind;
  std::string content;
  bool personal = false;
};

struct ExportDialogs {
  // message, title, OK label → confirmed
  std::function<std::expected<bool, std::string>(const std::string&, const std::string&, const std::string&)> confirm;
  // default file name, kind → chosen path
  std::function<std::expected<std::optional<std::filesystem::path>, std::string>(const std::string&, const std::string&)>
      save;
};

// The saved path with the home folder as "~", or null when declined or cancelled.
std::expected<nlohmann::ordered_json, std::string> export_save(const ExportRequest& request, const ExportDialogs& dialogs,
                                                               const std::optional<std::filesystem::path>& home);

}  // namespace tw
