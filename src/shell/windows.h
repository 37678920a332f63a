// Native windows, each hosting one web view with its own content manager, all sharing
// one web context (local storage is shared between windows and kept on disk).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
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

  void show(std::string_view label);
  void hide(std::string_view label);

  WebKitWebContext* web_context() const { return web_context_; }
  const AppContext& context() const { return context_; }

 private:
  void setup_automation();

  const AppContext& context_;
  ShellOptions options_;
  WebKitWebContext* web_context_ = nullptr;
  std::string first_label_;
  std::vector<std::string> start_scripts_;
  std::vector<std::function<void(Window&)>> created_hooks_;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
};

}  // namespace tw::shell
