#include "shell/windows.h"

#include "shell/dialogs.h"
#include "shell/scheme.h"

#include <algorithm>
#include <cstdio>

namespace tw::shell {

namespace {

// The base object prototype is frozen in every page before any page script runs. Its data
// properties first become accessors whose setter defines an own property on the object
// assigned to: a plain freeze would make `obj.toString = f` throw in strict code wherever
// `obj` inherits it (libraries such as d3 build their prototypes that way), while this keeps
// Object.prototype itself unchangeable.
constexpr const char* kFreezePrototype = R"JS((() => {
  const proto = Object.prototype;
  const define = Object.defineProperty;
  for (const name of Reflect.ownKeys(proto)) {
    const desc = Object.getOwnPropertyDescriptor(proto, name);
    if (!desc.configurable || !('value' in desc)) continue;
    const value = desc.value;
    define(proto, name, {
      get() { return value; },
      set(v) {
        if (this === proto) throw new TypeError(`Cannot assign to read only property '${String(name)}' of Object.prototype`);
        define(this, name, { value: v, writable: true, enumerable: true, configurable: true });
      },
      enumerable: desc.enumerable,
      configurable: false,
    });
  }
  Object.freeze(proto);
})();)JS";

#ifdef TIDEWARDEN_TEST_HOOKS
// Start-up benchmark seam: prints "first-paint" once the main page has drawn its first
// frame, measured the same way as the bare reference window. With the value "data" it waits
// instead for the first frame after the data layer is ready with its apps and the saved live
// portfolio (the data layer benchmark).
void report_first_paint(WebKitWebView* view, bool with_data) {
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
                     if (event != WEBKIT_LOAD_FINISHED) return;
                     static const char* wait_paint =
                         "return new Promise((done) => { const go = () => "
                         "document.documentElement.dataset.booted === '1' ? "
                         "requestAnimationFrame(() => requestAnimationFrame(() => done(1))) : setTimeout(go, 5); "
                         "go(); });";
                     static const char* wait_data =
                         "return new Promise((done) => { const go = () => { const d = window.__tidewardenData; "
                         "return document.documentElement.dataset.booted === '1' && d && d.ready && d.apps.length > 0 && d.live ? "
                         "requestAnimationFrame(() => requestAnimationFrame(() => done(1))) : setTimeout(go, 5); }; "
                         "go(); });";
                     webkit_web_view_call_async_javascript_function(
                         v, data ? wait_data : wait_paint, -1, nullptr, nullptr, nullptr, nullptr,
                         +[](GObject* o, GAsyncResult* r, gpointer) {
                           if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                                   WEBKIT_WEB_VIEW(o), r, nullptr))
                             g_object_unref(value);
                           std::fputs("first-paint\n", stdout);
                           std::fflush(stdout);
                         },
                         nullptr);
                   }),
                   with_data ? GINT_TO_POINTER(1) : nullptr);
}
#endif

// Pages stay on the program's own origin: no new windows, no navigation elsewhere (a
// dropped file or a link included), and never the web view's own context menu.
void lock_down(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer) -> gboolean {
                     if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
                       webkit_policy_decision_ignore(decision);
                       return TRUE;
                     }
                     if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
                     auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
                     WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
                     WebKitURIRequest* request = webkit_navigation_action_get_request(action);
                     const char* uri = webkit_uri_request_get_uri(request);
                     if (!uri || !is_app_origin(uri)) {
                       webkit_policy_decision_ignore(decision);
                       return TRUE;
                     }
                     return FALSE;
                   }),
                   nullptr);
  g_signal_connect(view, "create",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                     return nullptr;
                   }),
                   nullptr);
  // The program's own pages may read the clipboard (the text-field menu's Paste); nothing else
  // is granted here.
  g_signal_connect(view, "permission-request",
                   G_CALLBACK(+[](WebKitWebView* v, WebKitPermissionRequest* request, gpointer) -> gboolean {
                     const char* uri = webkit_web_view_get_uri(v);
                     if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request) && uri && is_app_origin(uri)) {
                       webkit_permission_request_allow(request);
                       return TRUE;
                     }
                     webkit_permission_request_deny(request);
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect(view, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                  gpointer) -> gboolean { return TRUE; }),
                   nullptr);
}

}  // namespace

Windows::Windows(const AppContext& context, ShellOptions options)
    : context_(context), options_(std::move(options)) {
  const std::string data = (options_.web_data_dir / "data").string();
  const std::string cache = (options_.web_data_dir / "cache").string();
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_app_scheme(web_context_, context_);
  setup_automation();
}

Windows::~Windows() {
  // Taken out first: the destroy handler then finds nothing to forget.
  auto windows = std::move(windows_);
  windows_.clear();
  for (auto& [label, w] : windows) {
    if (w->window) gtk_widget_destroy(GTK_WIDGET(w->window));
  }
  if (web_context_) g_object_unref(web_context_);
}

void Windows::add_document_start_script(std::string source) {
  start_scripts_.push_back(std::move(source));
}

void Windows::on_window_created(std::function<void(Window&)> hook) {
  created_hooks_.push_back(std::move(hook));
}

void Windows::on_window_destroyed(std::function<void(const std::string&)> hook) {
  destroyed_hooks_.push_back(std::move(hook));
}

void Windows::forget(GtkWindow* window) {
  auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& entry) { return entry.second->window == window; });
  if (it == windows_.end()) return;
  const std::string label = it->first;
  windows_.erase(it);
  for (auto& hook : destroyed_hooks_) hook(label);
}

Window& Windows::create(const WindowConfig& config) {
  auto w = std::make_unique<Window>();
  w->label = config.label;
  w->content = webkit_user_content_manager_new();
  for (const auto& source : start_scripts_) {
    WebKitUserScript* script = webkit_user_script_new(
        source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        nullptr, nullptr);
    webkit_user_content_manager_add_script(w->content, script);
    webkit_user_script_unref(script);
  }
  if (context_.freeze_prototype) {
    WebKitUserScript* freeze = webkit_user_script_new(
        kFreezePrototype, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        nullptr, nullptr);
    webkit_user_content_manager_add_script(w->content, freeze);
    webkit_user_script_unref(freeze);
  }

  bool automated = false;
#ifdef TIDEWARDEN_TEST_HOOKS
  // The automation session drives the first window the program opens.
  automated = options_.automation && windows_.empty();
#endif
  Window* related = config.share_process_with.empty() ? nullptr : find(config.share_process_with);
  if (related) {
    // One web process for both pages; the content manager stays the window's own, so the
    // bridge still knows which window called.
    w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related->view,
                                           "user-content-manager", w->content,
                                           "is-controlled-by-automation", automated, nullptr));
  } else {
    w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                           "user-content-manager", w->content,
                                           "is-controlled-by-automation", automated, nullptr));
  }
  WebKitSettings* settings = webkit_web_view_get_settings(w->view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // Copy from a menu item runs after the menu closed, and some pages copy after a host round
  // trip, when the click's gesture has lapsed; only the program's own pages run here.
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);

  w->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(w->window, config.title.c_str());
  gtk_window_set_default_size(w->window, static_cast<int>(config.width), static_cast<int>(config.height));
  if (config.min_width || config.min_height) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(config.min_width.value_or(0));
    hints.min_height = static_cast<int>(config.min_height.value_or(0));
    gtk_window_set_geometry_hints(w->window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (config.center) gtk_window_set_position(w->window, GTK_WIN_POS_CENTER);
  // A window the user may not resize is held to its size by geometry hints: GTK would size a
  // non-resizable window to its web view's content, which follows the window's own size.
  w->user_resizable = config.resizable;
  gtk_window_set_resizable(w->window, TRUE);
  if (!config.resizable) {
    GdkGeometry hints{};
    hints.min_width = hints.max_width = static_cast<int>(config.width);
    hints.min_height = hints.max_height = static_cast<int>(config.height);
    gtk_window_set_geometry_hints(w->window, nullptr, &hints, GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  }
  gtk_window_set_decorated(w->window, config.decorations);
  gtk_window_set_deletable(w->window, config.closable);
  gtk_window_set_keep_above(w->window, config.always_on_top);
  gtk_window_set_skip_taskbar_hint(w->window, config.skip_taskbar);
  gtk_window_set_accept_focus(w->window, true);
  gtk_window_set_focus_on_map(w->window, config.focus);
  if (config.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(w->window));
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(w->window), rgba);
    gtk_widget_set_app_paintable(GTK_WIDGET(w->window), TRUE);
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(w->view, &clear);
  }
  gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));
  gtk_widget_show(GTK_WIDGET(w->view));
  if (config.maximized) gtk_window_maximize(w->window);
  if (config.fullscreen) gtk_window_fullscreen(w->window);

  lock_down(w->view);

  // A window without a close rule of its own (a menu panel, a test window) is destroyed by
  // GTK when it is closed; its record goes with it, so no later call reaches freed widgets.
  g_signal_connect(w->window, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer windows) {
                     static_cast<Windows*>(windows)->forget(GTK_WINDOW(widget));
                   }),
                   this);

  // The page asked to close (window.close(), or an automation session ending): handled
  // like the close button, so the program's window rules decide (the main window hides).
  g_signal_connect(w->view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer window) {
                     gtk_window_close(GTK_WINDOW(window));
                   }),
                   w->window);

  // A page that asks before it is left (unsaved edits) gets the program's own confirmation,
  // never a silent yes; the dialog is answered later, so the main loop keeps running meanwhile.
  struct LeaveAsk {
    Windows* windows;
    std::string label;
  };
  g_signal_connect_data(
      w->view, "script-dialog",
      G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) -> gboolean {
        if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) return FALSE;
        auto* ask = static_cast<LeaveAsk*>(data);
        webkit_script_dialog_ref(dialog);
        confirm_dialog_later(*ask->windows, ask->label,
                             {.title = "Leave this page?",
                              .message = "You have unsaved changes. If you leave, they are lost.",
                              .ok_label = "Leave"},
                             [dialog](bool leave) {
                               webkit_script_dialog_confirm_set_confirmed(dialog, leave);
                               webkit_script_dialog_close(dialog);
                               webkit_script_dialog_unref(dialog);
                             });
        return TRUE;
      }),
      new LeaveAsk{this, config.label},
      +[](gpointer data, GClosure*) { delete static_cast<LeaveAsk*>(data); }, GConnectFlags{});

  for (auto& hook : created_hooks_) hook(*w);

#ifdef TIDEWARDEN_TEST_HOOKS
  if (const char* bench = g_getenv("TIDEWARDEN_BENCH_PAINT"); bench && config.label == "main")
    report_first_paint(w->view, std::string_view(bench) == "data");
#endif
  webkit_web_view_load_uri(w->view, page_url(config.page).c_str());
  if (config.visible) gtk_widget_show(GTK_WIDGET(w->window));

  auto& ref = *w;
  if (first_label_.empty()) first_label_ = config.label;
  windows_.emplace(config.label, std::move(w));
  return ref;
}

Window* Windows::find(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

Window* Windows::first() {
  return find(first_label_);
}

Window* Windows::find_by_content(WebKitUserContentManager* content) {
  for (auto& [label, w] : windows_) {
    if (w->content == content) return w.get();
  }
  return nullptr;
}

std::vector<std::string> Windows::labels() const {
  std::vector<std::string> out;
  for (const auto& [label, w] : windows_) out.push_back(label);
  return out;
}

void Windows::show(std::string_view label) {
  if (auto* w = find(label)) gtk_window_present(w->window);
}

void Windows::hide(std::string_view label) {
  if (auto* w = find(label)) gtk_widget_hide(GTK_WIDGET(w->window));
}

bool Windows::destroy(std::string_view label) {
  Window* w = find(label);
  if (!w) return false;
  // The destroy handler takes the record out of the registry.
  gtk_widget_destroy(GTK_WIDGET(w->window));
  return true;
}

std::optional<bool> Windows::visible(std::string_view label) {
  Window* w = find(label);
  if (!w) return std::nullopt;
  return gtk_widget_get_visible(GTK_WIDGET(w->window)) != FALSE;
}

bool Windows::focused(std::string_view label) {
  Window* w = find(label);
  return w && gtk_widget_get_visible(GTK_WIDGET(w->window)) && gtk_window_is_active(w->window);
}

bool Windows::focus(std::string_view label) {
  Window* w = find(label);
  if (!w) return false;
  gtk_window_present(w->window);
  gtk_widget_grab_focus(GTK_WIDGET(w->view));
  return true;
}

bool Windows::unminimize(std::string_view label) {
  Window* w = find(label);
  if (!w) return false;
  gtk_window_deiconify(w->window);
  return true;
}

std::optional<double> Windows::scale_factor(std::string_view label) {
  Window* w = find(label);
  if (!w) return std::nullopt;
  return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(w->window)));
}

bool Windows::set_size(std::string_view label, std::uint32_t width, std::uint32_t height) {
  Window* w = find(label);
  if (!w) return false;
  int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(w->window)));
  int lw = static_cast<int>(std::min<std::uint32_t>(width / scale, 32767));
  int lh = static_cast<int>(std::min<std::uint32_t>(height / scale, 32767));
  // Windows the program sizes are not resizable by the user: their size follows the view's
  // request.
  lw = std::max(1, lw);
  lh = std::max(1, lh);
  if (!w->user_resizable) {
    // Fixed to exactly this size: the user cannot change it, the program can.
    GdkGeometry hints{};
    hints.min_width = hints.max_width = lw;
    hints.min_height = hints.max_height = lh;
    gtk_window_set_geometry_hints(w->window, nullptr, &hints, GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  }
  gtk_window_resize(w->window, lw, lh);
  return true;
}

bool Windows::move(std::string_view label, std::int32_t x, std::int32_t y) {
  Window* w = find(label);
  if (!w) return false;
  int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(w->window)));
  gtk_window_move(w->window, x / scale, y / scale);
  return true;
}

std::optional<ScreenRect> Windows::outer_rect(std::string_view label) {
  Window* w = find(label);
  if (!w) return std::nullopt;
  int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(w->window)));
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(w->window, &x, &y);
  gtk_window_get_size(w->window, &width, &height);
  return ScreenRect{double(x) * scale, double(y) * scale, double(width) * scale, double(height) * scale,
                    double(scale)};
}

namespace {

std::optional<ScreenRect> work_area(GdkMonitor* monitor) {
  if (!monitor) return std::nullopt;
  GdkRectangle r;
  gdk_monitor_get_workarea(monitor, &r);
  double scale = gdk_monitor_get_scale_factor(monitor);
  return ScreenRect{r.x * scale, r.y * scale, r.width * scale, r.height * scale, scale};
}

}  // namespace

std::optional<ScreenRect> Windows::work_area_at(double x, double y) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i) {
    GdkMonitor* m = gdk_display_get_monitor(display, i);
    GdkRectangle g;
    gdk_monitor_get_geometry(m, &g);
    double s = gdk_monitor_get_scale_factor(m);
    if (x >= g.x * s && x < (g.x + g.width) * s && y >= g.y * s && y < (g.y + g.height) * s) return work_area(m);
  }
  return std::nullopt;
}

std::optional<ScreenRect> Windows::work_area_of(std::string_view label) {
  Window* w = find(label);
  if (!w) return std::nullopt;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w->window));
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w->window));
  GdkMonitor* m = gdk ? gdk_display_get_monitor_at_window(display, gdk) : gdk_display_get_primary_monitor(display);
  if (!m && gdk_display_get_n_monitors(display) > 0) m = gdk_display_get_monitor(display, 0);
  return work_area(m);
}

void Windows::setup_automation() {
#ifdef TIDEWARDEN_TEST_HOOKS
  if (!options_.automation) return;
  webkit_web_context_set_automation_allowed(web_context_, TRUE);
  g_signal_connect(
      web_context_, "automation-started",
      G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, "tidewarden-desktop");
        webkit_application_info_set_version(info, 0, 8, 77);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view",
                         G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                           auto* windows = static_cast<Windows*>(self);
                           Window* main = windows->first();
                           return main ? main->view : nullptr;
                         }),
                         self);
      }),
      this);
#endif
}

}  // namespace tw::shell
