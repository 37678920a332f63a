// Native message dialogs and file pickers. The dialog lives on the main thread, modal to the
// calling window when that window exists; the caller waits for the answer on its own thread,
// which must not be the main thread (its loop has to keep running to draw the dialog).
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::shell {

class Windows;

enum class MessageKind { info, warning, error };

struct ConfirmDialog {
  std::string title;
  std::string message;
  std::string ok_label;
  std::string cancel_label = "Cancel";
  MessageKind kind = MessageKind::warning;
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot, e.g. "png"
};

struct OpenFileDialog {
  std::string title;
  std::vector<FileFilter> filters;
  std::optional<std::filesystem::path> start_folder;  // none: where the dialog starts by itself
};

struct SaveFileDialog {
  std::string title;
  std::string file_name;  // suggested
  std::vector<FileFilter> filters;
  std::optional<std::filesystem::path> start_folder;
};

struct FolderDialog {
  std::string title;
  std::optional<std::filesystem::path> start_folder;
};

// True for the OK button; false for Cancel or a dialog closed otherwise. The error is the
// failure's text.
std::expected<bool, std::string> confirm_dialog(Windows& windows, std::string parent_label,
                                                ConfirmDialog dialog);

// The same confirmation asked from the main thread without waiting there: `done` runs on the
// main thread with the answer (false when the dialog failed).
void confirm_dialog_later(Windows& windows, std::string parent_label, ConfirmDialog dialog,
                          std::function<void(bool)> done);

// One existing file, or none when the user cancelled.
std::expected<std::optional<std::filesystem::path>, std::string> open_file_dialog(Windows& windows,
                                                                                  std::string parent_label,
                                                                                  OpenFileDialog dialog);

// The place to save to, or none when the user cancelled. Replacing an existing file asks first.
std::expected<std::optional<std::filesystem::path>, std::string> save_file_dialog(Windows& windows,
                                                                                  std::string parent_label,
                                                                                  SaveFileDialog dialog);

// One existing folder, or none when the user cancelled.
std::expected<std::optional<std::filesystem::path>, std::string> folder_dialog(Windows& windows,
                                                                               std::string parent_label,
                                                                               FolderDialog dialog);

// A message dialog with one OK button, shown without waiting for it. Any thread.
void show_message_dialog(Windows& windows, std::string parent_label, std::string title, std::string message,
                         MessageKind kind);

// The user's Downloads folder when the desktop names one.
std::optional<std::filesystem::path> downloads_folder();

}  // namespace tw::shell
