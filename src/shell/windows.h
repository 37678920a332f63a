// Native windows, each hosting one web view with its own content manager, all sharing
// one web context (local storage is shared between windows and kept on disk).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/context.h"

namespace tw::shell {

struct Window {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  bool user_resizable = true;
};

// A rectangle in physical pixels, with the scale factor of its monitor where that matters.
struct ScreenRect {
  double x = 0, y = 0, width = 0, height = 0;
  double scale = 1.0;
};

struct ShellOptions {
  // Where the web views keep local storage and caches.
  std::filesystem::path web_data_dir;
  // Accept WebKit's automation (only honoured in test-hooks builds).
  bool automation = false;
};

class Windows {
 public:
  Windows(const AppContext& context, ShellOptions options);
  ~Windows();
  Windows(const Windows&) = delete;
  Windows& operator=(const Windows&) = delete;

  // Creates the window and starts loading its page. Main thread only.
  Window& create(const WindowConfig& config);
  Window* find(std::string_view label);
  // The first window created (the one an automation session drives).
  Window* first();
  // The window that owns this content manager (how the bridge knows its caller).
  Window* find_by_content(WebKitUserContentManager* content);
  std::vector<std::string> labels() const;

  // Scripts run at document start in every page, before the page's own scripts.
  void add_document_start_script(std::string source);
  // Called for every window right after it is created, before its page loads.
  void on_window_created(std::function<void(Window&)> hook);
  // Called with the label of every window once it is destroyed (closed without a rule that
  // keeps it, or by destroy()), after it has left the registry; not at the shell's own end.
  void on_window_destroyed(std::function<void(const std::string& label)> hook);

  void show(std::string_view label);
  void hide(std::string_view label);

  // Window queries and changes for windows the program places itself (main thread). Sizes
  // and positions are physical pixels; each answers false or nothing when it cannot be done.
  bool destroy(std::string_view label);
  std::optional<bool> visible(std::string_view label);
  bool focused(std::string_view label);
  bool focus(std::string_view label);
  bool unminimize(std::string_view label);
  std::optional<double> scale_factor(std::string_view label);
  bool set_size(std::string_view label, std::uint32_t width, std::uint32_t height);
  bool move(std::string_view label, std::int32_t x, std::int32_t y);
  std::optional<ScreenRect> outer_rect(std::string_view label);
  // The work area of the monitor holding the physical point, or of the window's monitor.
  std::optional<ScreenRect> work_area_at(double x, double y);
  std::optional<ScreenRect> work_area_of(std::string_view label);

  WebKitWebContext* web_context() const { return web_context_; }
  const AppContext& context() const { return context_; }

 private:
  void setup_automation();
  // Drops the record of a window that GTK is destroying.
  void forget(GtkWindow* window);

  const AppContext& context_;
  ShellOptions options_;
  WebKitWebContext* web_context_ = nullptr;
  std::string first_label_;
  std::vector<std::string> start_scripts_;
  std::vector<std::function<void(Window&)>> created_hooks_;
  std::vector<std::function<void(const std::string&)>> destroyed_hooks_;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
};

}  // namespace tw::shell
