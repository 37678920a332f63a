/*
 * Shows GTK dialogs for code running off the main thread. Each call that needs an answer refuses
 * the main thread, posts the dialog to the main loop with on_main, and blocks on a future. The
 * dialog's response handler fulfils that future through a shared Pending. Because Pending answers
 * Cancel when it is destroyed unanswered, a waiter always returns. Message dialogs are posted and
 * not waited for. In test builds with scripted answers, dialogs are logged and answered from a
 * file instead of being shown.
 */
#include "shell/dialogs.h"

#include "shell/runtime.h"
#include "shell/windows.h"

#include <gtk/gtk.h>

#include <cctype>
#include <future>
#include <memory>

#ifdef TIDEWARDEN_TEST_HOOKS
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <mutex>
#endif

namespace tw::shell {

namespace {

// What a dialog answered: the pressed response, and the picked file when there is one.
struct Answer {
  // Cancel is the default, so an Answer built with no response, such as the destructor's, reads as
  // Cancel.
  int response = GTK_RESPONSE_CANCEL;
  std::optional<std::filesystem::path> file;
};

// The waiting side's promise, kept alive by the dialog's signal handler. A dialog that goes
// away without an answer (its parent destroyed, the loop ending) answers Cancel.
class Pending {
 public:
  // A std::promise gives its future only once, so each Pending serves a single waiter.
  std::future<Answer> future() { return promise_.get_future(); }
  void answer(Answer value) {
    // Only the first answer counts, so the destructor's Cancel is ignored after a real response.
    if (answered_) return;
    answered_ = true;
    promise_.set_value(std::move(value));
  }
  // When the dialog's signal data is freed without a response, the last reference goes and the
  // waiter gets Cancel.
  ~Pending() { answer(Answer{}); }

 private:
  std::promise<Answer> promise_;
  bool answered_ = false;
};

// Deletes the heap shared_ptr passed as signal data when the handler is disconnected, dropping
// that handler's hold on the Pending.
void free_pending(gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Pending>*>(data); }

GtkWindow* parent_window(Windows& windows, const std::string& label) {
  Window* window = windows.find(label);
  // An unknown label gives a null parent, and the dialog then opens with no parent.
  return window ? window->window : nullptr;
}

std::expected<Answer, std::string> wait_for(std::future<Answer> answer) {
  try {
    // An exception from the future is turned into error text instead of escaping.
    return answer.get();
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::string lower(std::string text) {
  // Characters are cast to unsigned char first, because passing a negative char to tolower or
  // toupper is undefined.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::info:
      return GTK_MESSAGE_INFO;
    case MessageKind::error:
      return GTK_MESSAGE_ERROR;
    case MessageKind::warning:
      break;
  }
  // Warning is also the type for any kind not listed in the switch.
  return GTK_MESSAGE_WARNING;
}

// A button whose label is shown exactly as given (no "_" mnemonics).
void add_button(GtkDialog* dialog, const std::string& label, int response) {
  // gtk_dialog_add_button treats "_" as a mnemonic marker. Turning underlines off and setting the
  // label again shows a label such as "_Save" literally.
  GtkWidget* button = gtk_dialog_add_button(dialog, label.c_str(), response);
  gtk_button_set_use_underline(GTK_BUTTON(button), FALSE);
  gtk_button_set_label(GTK_BUTTON(button), label.c_str());
}

void on_confirm_response(GtkDialog* dialog, gint response, gpointer data) {
  Answer answer;
  answer.response = response;
  (*static_cast<std::shared_ptr<Pending>*>(data))->answer(std::move(answer));
  // The answer is given before the dialog is destroyed, so the waiter is released with the real
  // response.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  Answer answer;
  answer.response = response;
  if (response == GTK_RESPONSE_ACCEPT) {
    // The chooser gives no file name for a location that is not a local path, and answer.file then
    // stays empty.
    if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      answer.file = std::filesystem::path(name);
      g_free(name);
    }
  }
  (*static_cast<std::shared_ptr<Pending>*>(data))->answer(std::move(answer));
  // The chooser was created for this one answer.
  g_object_unref(dialog);
}

void show_confirm(Windows& windows, const std::string& parent_label, const ConfirmDialog& spec,
                  std::shared_ptr<Pending> pending) {
  GtkWindow* parent = parent_window(windows, parent_label);
  // The dialog is modal and is destroyed with its parent. A parent destroyed first leads to
  // Pending's Cancel, not a hang.
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             message_type(spec.kind), GTK_BUTTONS_NONE, "%s", spec.title.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), spec.title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", spec.message.c_str());
  add_button(GTK_DIALOG(dialog), spec.cancel_label, GTK_RESPONSE_CANCEL);
  add_button(GTK_DIALOG(dialog), spec.ok_label, GTK_RESPONSE_OK);
  // The safe choice is the one Enter picks.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  // The heap copy of the shared_ptr is the handler's reference, and free_pending releases it.
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_confirm_response),
                        new std::shared_ptr<Pending>(std::move(pending)), free_pending, GConnectFlags(0));
  gtk_window_present(GTK_WINDOW(dialog));
}

// What every file chooser takes; the action decides open, save or folder.
struct ChooserSpec {
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title;
  std::vector<FileFilter> filters;
  std::optional<std::filesystem::path> start_folder;
  std::string file_name;  // save only
};

void show_chooser(Windows& windows, const std::string& parent_label, const ChooserSpec& spec,
                  std::shared_ptr<Pending> pending) {
  GtkWindow* parent = parent_window(windows, parent_label);
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(spec.title.c_str(), parent, spec.action, nullptr, nullptr);
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  // A single, local file is all the answer can carry.
  gtk_file_chooser_set_select_multiple(files, FALSE);
  gtk_file_chooser_set_local_only(files, TRUE);
  for (const FileFilter& spec_filter : spec.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, spec_filter.name.c_str());
    for (const std::string& extension : spec_filter.extensions) {
      // Both cases are added, so extension "Png" matches "*.png" and "*.PNG". A mixed-case name
      // such as "x.Png" matches neither.
      gtk_file_filter_add_pattern(filter, ("*." + lower(extension)).c_str());
      gtk_file_filter_add_pattern(filter, ("*." + upper(extension)).c_str());
    }
    gtk_file_chooser_add_filter(files, filter);  // takes the floating reference
  }
  // Without a start folder, the chooser opens in its own default place.
  if (spec.start_folder) gtk_file_chooser_set_current_folder(files, spec.start_folder->c_str());
  if (spec.action == GTK_FILE_CHOOSER_ACTION_SAVE) {
    // A save dialog would replace an existing file without a word unless told to ask.
    gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
    // The suggested name applies only to save dialogs.
    gtk_file_chooser_set_current_name(files, spec.file_name.c_str());
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  g_signal_connect_data(chooser, "response", G_CALLBACK(on_file_response),
                        new std::shared_ptr<Pending>(std::move(pending)), free_pending, GConnectFlags(0));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void show_message(Windows& windows, const std::string& parent_label, const std::string& title,
                  const std::string& message, MessageKind kind) {
  GtkWindow* parent = parent_window(windows, parent_label);
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, message_type(kind),
                                             GTK_BUTTONS_OK, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_window_present(GTK_WINDOW(dialog));
}

#ifdef TIDEWARDEN_TEST_HOOKS
// Tests answer dialogs without showing them: TIDEWARDEN_TEST_DIALOG_ANSWERS names a file with
// one answer a line ("ok", "cancel", "file:/abs/path"), taken from the top; each dialog is
// recorded as one JSON line in TIDEWARDEN_TEST_DIALOG_LOG. No answer left counts as cancel.
std::mutex scripted_mutex;

// Scripting is on whenever the answers variable is set, even to an empty path.
bool dialogs_scripted() { return g_getenv("TIDEWARDEN_TEST_DIALOG_ANSWERS") != nullptr; }

void record_dialog_locked(const nlohmann::json& record) {
  if (const char* log = g_getenv("TIDEWARDEN_TEST_DIALOG_LOG")) {
    // Each dialog is appended as one JSON line. Nothing is logged when the log variable is unset.
    std::ofstream(log, std::ios::app) << record.dump() << '\n';
  }
}

// A dialog that needs no answer is only recorded.
void record_dialog(const nlohmann::json& record) {
  std::lock_guard lock(scripted_mutex);
  record_dialog_locked(record);
}

// Reads the whole answers file, rewrites it without its first line, and returns that line. For
// "ok\ncancel\n" it returns "ok" and leaves "cancel\n". A last line with no newline empties the
// file, and an empty or missing file gives an empty answer.
std::string take_scripted_answer(const nlohmann::json& record) {
  std::lock_guard lock(scripted_mutex);
  record_dialog_locked(record);
  const char* answers = g_getenv("TIDEWARDEN_TEST_DIALOG_ANSWERS");
  std::string text;
  {
    std::ifstream in(answers, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const auto end = text.find('\n');
  std::ofstream(answers, std::ios::binary | std::ios::trunc)
      << (end == std::string::npos ? std::string() : text.substr(end + 1));
  return text.substr(0, end);
}

nlohmann::json parent_record(Windows& windows, const std::string& label) {
  // The window list is read on the main thread. The record holds the label only when the window
  // exists, and null otherwise.
  bool found = on_main_wait([&] { return parent_window(windows, label) != nullptr; });
  return found ? nlohmann::json(label) : nlohmann::json(nullptr);
}

const char* kind_name(MessageKind kind) {
  switch (kind) {
    case MessageKind::info:
      return "info";
    case MessageKind::error:
      return "error";
    case MessageKind::warning:
      break;
  }
  return "warning";
}
#endif

}  // namespace

std::expected<bool, std::string> confirm_dialog(Windows& windows, std::string parent_label,
                                                ConfirmDialog dialog) {
  // A wait on the main thread would block the loop that has to show the dialog, so the call
  // refuses at once.
  if (is_main_thread())
    return std::unexpected(std::string("a dialog cannot be waited for on the main thread"));
#ifdef TIDEWARDEN_TEST_HOOKS
  if (dialogs_scripted()) {
    const std::string scripted = take_scripted_answer({{"dialog", "confirm"},
                                                       {"parent", parent_record(windows, parent_label)},
                                                       {"kind", kind_name(dialog.kind)},
                                                       {"title", dialog.title},
                                                       {"message", dialog.message},
                                                       {"buttons", {dialog.ok_label, dialog.cancel_label}}});
    if (scripted == "ok") return true;
    // An empty answer, meaning the script has run out, counts as cancel.
    if (scripted == "cancel" || scripted.empty()) return false;
    return std::unexpected("test dialog answer '" + scripted + "' does not fit a message dialog");
  }
#endif
  auto pending = std::make_shared<Pending>();
  // The future is taken before pending moves into the posted work.
  auto answer = pending->future();
  on_main([&windows, label = std::move(parent_label), dialog = std::move(dialog),
           pending = std::move(pending)] { show_confirm(windows, label, dialog, pending); });
  auto got = wait_for(std::move(answer));
  if (!got) return std::unexpected(got.error());
  // Only OK gives true. Cancel, closing the dialog, or Pending's default all give false.
  return got->response == GTK_RESPONSE_OK;
}

namespace {

#ifdef TIDEWARDEN_TEST_HOOKS
nlohmann::json filters_record(const std::vector<FileFilter>& filters) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& f : filters) out.push_back({{"name", f.name}, {"extensions", f.extensions}});
  return out;
}
#endif

// Shows a chooser and waits; in test builds with scripted answers the record is logged and
// the next answer taken instead ("file:" and an absolute path, or "cancel").
std::expected<std::optional<std::filesystem::path>, std::string> run_chooser(Windows& windows,
                                                                             std::string parent_label,
                                                                             ChooserSpec spec,
                                                                             [[maybe_unused]] const char* kind) {
  if (is_main_thread())
    return std::unexpected(std::string("a dialog cannot be waited for on the main thread"));
#ifdef TIDEWARDEN_TEST_HOOKS
  if (dialogs_scripted()) {
    nlohmann::json record = {{"dialog", kind},
                             {"parent", parent_record(windows, parent_label)},
                             {"title", spec.title},
                             {"filters", filters_record(spec.filters)}};
    if (spec.start_folder) record["start"] = spec.start_folder->string();
    if (spec.action == GTK_FILE_CHOOSER_ACTION_SAVE) {
      record["name"] = spec.file_name;
      record["overwriteConfirm"] = true;
    }
    const std::string scripted = take_scripted_answer(record);
    // The five characters of "file:" are dropped, and the rest is returned as the path.
    if (scripted.starts_with("file:")) return std::filesystem::path(scripted.substr(5));
    if (scripted == "cancel" || scripted.empty()) return std::nullopt;
    return std::unexpected("test dialog answer '" + scripted + "' does not fit a file dialog");
  }
#endif
  auto pending = std::make_shared<Pending>();
  auto answer = pending->future();
  on_main([&windows, label = std::move(parent_label), spec = std::move(spec), pending = std::move(pending)] {
    show_chooser(windows, label, spec, pending);
  });
  auto got = wait_for(std::move(answer));
  if (!got) return std::unexpected(got.error());
  // The chooser names no file for a location that is not a local path.
  if (got->response == GTK_RESPONSE_ACCEPT && !got->file)
    return std::unexpected(std::string("the chosen location is not a local file or folder"));
  // Nothing is returned when the chooser was cancelled or closed.
  return std::move(got->file);
}

}  // namespace

std::expected<std::optional<std::filesystem::path>, std::string> open_file_dialog(Windows& windows,
                                                                                  std::string parent_label,
                                                                                  OpenFileDialog dialog) {
  // Open choosers take no suggested file name.
  return run_chooser(windows, std::move(parent_label),
                     ChooserSpec{GTK_FILE_CHOOSER_ACTION_OPEN, std::move(dialog.title), std::move(dialog.filters),
                                 std::move(dialog.start_folder), {}},
                     "open-file");
}

std::expected<std::optional<std::filesystem::path>, std::string> save_file_dialog(Windows& windows,
                                                                                  std::string parent_label,
                                                                                  SaveFileDialog dialog) {
  // Only save choosers carry a suggested file name, and they ask before replacing a file.
  return run_chooser(windows, std::move(parent_label),
                     ChooserSpec{GTK_FILE_CHOOSER_ACTION_SAVE, std::move(dialog.title), std::move(dialog.filters),
                                 std::move(dialog.start_folder), std::move(dialog.file_name)},
                     "save-file");
}

std::expected<std::optional<std::filesystem::path>, std::string> folder_dialog(Windows& windows,
                                                                               std::string parent_label,
                                                                               FolderDialog dialog) {
  // Folder choosers take no filters and no file name.
  return run_chooser(windows, std::move(parent_label),
                     ChooserSpec{GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, std::move(dialog.title), {},
                                 std::move(dialog.start_folder), {}},
                     "folder");
}

void show_message_dialog(Windows& windows, std::string parent_label, std::string title, std::string message,
                         MessageKind kind) {
#ifdef TIDEWARDEN_TEST_HOOKS
  if (dialogs_scripted()) {
    record_dialog({{"dialog", "message"},
                   {"parent", parent_record(windows, parent_label)},
                   {"kind", kind_name(kind)},
                   {"title", title},
                   {"message", message}});
    return;
  }
#endif
  // The dialog is posted and the call returns at once. Only the window list is taken by reference.
  on_main([&windows, label = std::move(parent_label), title = std::move(title), message = std::move(message),
           kind] { show_message(windows, label, title, message, kind); });
}

std::optional<std::filesystem::path> downloads_folder() {
  const gchar* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  // A missing or empty downloads directory gives nothing.
  if (!folder || !*folder) return std::nullopt;
  return std::filesystem::path(folder);
}

}  // namespace tw::shell
