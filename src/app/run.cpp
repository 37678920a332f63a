#include "app/run.h"

#include "commands/dispatcher.h"
#include "ai_fix/jobs.h"
#include "accounts/deep_link_folder.h"
#include "accounts/reconcile.h"
#include "commands/updates.h"
#include "app/deep_link.h"
#include "app/context.h"
#include "app/entry.h"
#include "app/host.h"
#include "shell/bridge.h"
#include "shell/deep_link_service.h"
#include "shell/runtime.h"
#include "shell/single_instance.h"
#include "shell/url.h"
#include "shell/windows.h"
#include "app/state.h"
#include "app/logs.h"
#include "app/panic.h"
#include "core/paths.h"
#include "shell/autostart.h"
#include "shell/window_memory.h"
#include "shell/xdg_dirs.h"
#include "tools/install.h"
#include "app/start_log.h"
#include "app/window_events.h"
#include "workspace/load.h"
#include "tray/card.h"
#include "tray/panel_windows.h"
#include "tray/tray.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace tw {

namespace {

constexpr const char* kBusName = "dev.tidewarden.Desktop";

// The context is built on a thread of its own with an 8 MiB stack, then joined.
AppContext build_context_on_thread() {
  struct Job {
    std::unique_ptr<AppContext> result;
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u);
  pthread_t thread;
  auto body = +[](void* p) -> void* {
    try {
      static_cast<Job*>(p)->result = std::make_unique<AppContext>(build_app_context());
    } catch (...) {
    }
    return nullptr;
  };
  if (int rc = pthread_create(&thread, &attr, body, &job); rc != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(rc));
    std::exit(101);
  }
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  if (!job.result) {
    std::fputs("the generated context panicked during creation\n", stderr);
    std::exit(101);
  }
  return std::move(*job.result);
}

std::string current_folder() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : lossy_utf8(cwd.string());
}

bool has_arg(const std::vector<std::string>& args, std::string_view wanted) {
  return std::find(args.begin(), args.end(), wanted) != args.end();
}

#ifdef TIDEWARDEN_TEST_HOOKS
// Test builds only: "--test-window=LABEL:PAGE" opens an extra window at start, and
// "--test-label=LABEL" gives the automated window another label, so end-to-end tests can
// call commands from card and menu windows. Every window may use "plugin:test|emit_to".
void apply_test_options(AppContext& context, const std::vector<std::string>& args) {
  for (const auto& a : args) {
    if (a.starts_with("--test-window=")) {
      auto spec = a.substr(14);
      auto colon = spec.find(':');
      if (colon == std::string::npos) continue;
      WindowConfig w = context.windows.front();
      w.label = spec.substr(0, colon);
      w.page = spec.substr(colon + 1);
      w.width = 420;
      w.height = 320;
      w.min_width.reset();
      w.min_height.reset();
      context.windows.push_back(w);
    } else if (a.starts_with("--test-label=")) {
      context.windows.front().label = a.substr(13);
    }
  }
  for (const char* cmd : {"plugin:test|emit_to", "plugin:test|close", "plugin:test|show", "plugin:test|visible",
                          "plugin:test|snapshot", "plugin:test|key"})
    context.access.commands[cmd].push_back(shell::Grant{{"*"}, {}});
}
#endif

struct Program {
  AppContext context;
  std::vector<std::string> args;  // after the program path
  std::vector<std::string> full_args;  // the program path first
  std::vector<std::string> raw_args;   // as given, for a restart
  std::unique_ptr<shell::Windows> windows;
  std::unique_ptr<shell::Bridge> bridge;
  std::unique_ptr<Host> host;
  std::unique_ptr<shell::WindowMemory> window_memory;
  std::unique_ptr<AppState> state;
  std::string single_instance_note;
};

Program* program = nullptr;

void show_main_window() {
  if (program && program->host) tw::show_main_window(*program->host);
}

// Follows one batch of links: a folder link first, else a screen link, else nothing.
void handle_deep_links(std::span<const shell::Url> urls) {
  auto action = route_deep_links(urls);
  if (std::holds_alternative<DeepLinkScreen>(action)) {
    show_main_window();
    // Kept until the main page listens, so a link that starts the program is not lost
    // while the page is still loading.
    program->bridge->emit_or_keep("main", "deep-link", std::get<DeepLinkScreen>(action).route);
  } else if (std::holds_alternative<DeepLinkFolder>(action)) {
    show_main_window();
    if (program->host && program->host->state) {
      shell::spawn_blocking([path = std::get<DeepLinkFolder>(action).path] {
        add_deep_link_folder(*program->host, path);
      });
    }
  }
}

// A later start handed its command line over (runs off the main thread).
void on_second_instance(std::vector<std::string> args, std::string /*cwd*/) {
  static const std::vector<std::string> schemes{"tidewarden"};
  if (auto url = shell::single_url_argument(args, schemes)) {
    program->bridge->emit_host(std::string(kNewUrlEvent), nlohmann::json::array({*url}));
  }
  if (!has_arg(args, "--hidden")) show_main_window();
}

// Quitting from the tray or the card, or a termination signal, ends the loop here.
gboolean quit_on_signal(gpointer) {
  gtk_main_quit();
  return G_SOURCE_CONTINUE;
}

// The loop has ended: stop what runs beside the program, keep the window geometry, and
// end the process without joining the pools: a task may be waiting for a dialog or for the
// main thread, which will never answer again.
// What every way out of the process does first, a quit and an update's restart alike: stop
// the sidecar, every AI fix agent (left running, one would go on editing the user's folders
// unseen, with no undo) and the tool installs, whose staging folders would stay behind.
void stop_work_before_exit() {
  if (program->state) stop_sidecar_at_exit(program->state->sidecar);
  stop_ai_fix_agents();
  if (program->state) abandon_download_jobs(program->state->downloads, program->state->data_dir / "tools");
}

[[noreturn]] void on_exit() {
  if (program->window_memory) program->window_memory->save();
  stop_work_before_exit();
  std::fflush(nullptr);
  std::_Exit(0);
}

[[noreturn]] void setup_failed(const std::string& why) {
  std::fprintf(stderr, "Failed to setup app: %s\n", why.c_str());
  std::exit(101);
}

void register_deep_links(Program& p, const Paths& paths) {
  std::vector<std::string> schemes;
  for (const auto& s : p.context.plugins.at("deep-link").at("desktop").at("schemes")) schemes.push_back(s);
  if (!schemes.empty()) {
    auto exe = shell::current_program_path();
    auto failure = exe ? shell::register_scheme_handler(paths.data_dir.parent_path() / "applications",
                                                        "tidewarden-handler.desktop", *exe, schemes)
                       : std::optional<std::string>(exe.error());
    if (failure) log_host("warn", "tidewarden:// links not registered: " + *failure);
  }
  p.bridge->listen_host(std::string(kNewUrlEvent), [](const nlohmann::json& payload) {
    std::string text = payload.is_string() ? payload.get<std::string>() : payload.dump();
    if (auto urls = parse_new_url_payload(text)) handle_deep_links(*urls);
  });
  if (auto launch = shell::single_url_argument(p.full_args, schemes)) {
    if (auto url = shell::parse_url(*launch)) handle_deep_links(std::span<const shell::Url>(&*url, 1));
  }
}

// The hidden card shares the main page's web process; its page loads once the main page has
// drawn its first frame, so that it never slows the main window's first paint (its script
// would run in the same web process as the main page's first render). A main page that never
// gets there does not keep the card from being made (kCardFirstFrameWait).
CardStart& card_start() {
  static CardStart start(
      [] {
        if (!program->windows->find("card")) program->windows->create(card_window_config());
      },
      [](const std::string& line) { log_host("warn", line); });
  return start;
}

void create_card() { card_start().first_frame(); }

void create_card_after_first_frame(WebKitWebView* view) {
  // Resolves after the frame that follows the page's start; a hidden window draws no frames,
  // so there (or once it is hidden) it resolves as soon as the page has started.
  static const char* after_first_frame =
      "return new Promise((done) => { const root = document.documentElement;"
      " const started = () => root.dataset.booted === '1';"
      " const next = () => { if (document.visibilityState !== 'visible') { done(); return; }"
      " const go = () => setTimeout(done); requestAnimationFrame(go);"
      " document.addEventListener('visibilitychange', go, {once: true}); };"
      " if (started()) { next(); return; }"
      " new MutationObserver((_, watch) => { if (started()) { watch.disconnect(); next(); } })"
      ".observe(root, {attributes: true, attributeFilter: ['data-booted']}); });";
  webkit_web_view_call_async_javascript_function(
      view, after_first_frame, -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer) {
        // Created whatever the answer: a page that failed to start still gets its card.
        if (JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr))
          g_object_unref(value);
        create_card();
      },
      nullptr);
}

void create_card_after_main_page(Program& p) {
  if (p.windows->find("card")) return;
  shell::Window* main = p.windows->find("main");
  if (!main) {
    create_card();
    return;
  }
  static std::chrono::milliseconds wait = card_first_frame_wait();
  g_timeout_add(static_cast<guint>(wait.count()), +[](gpointer) -> gboolean {
    card_start().wait_ended(wait);
    return G_SOURCE_REMOVE;
  }, nullptr);
  if (!webkit_web_view_is_loading(main->view)) {
    create_card_after_first_frame(main->view);
    return;
  }
  g_signal_connect(main->view, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer) {
                     if (event != WEBKIT_LOAD_FINISHED) return;
                     g_signal_handlers_disconnect_by_data(view, &program);
                     create_card_after_first_frame(view);
                   }),
                   &program);
}

// Once the loop runs: the windows exist (hidden). Builds the application state and
// decides what to show.
gboolean setup_app(gpointer) {
  Program& p = *program;
  auto home = shell::home_dir();
  auto paths = resolve_paths(path_env_from_process(), home, p.context.identifier);
  if (!paths) setup_failed("no data folder: neither XDG_DATA_HOME nor a home folder is known");

  std::optional<std::string> home_text;
  if (home) home_text = lossy_utf8(home->string());
  set_log_config(LogConfig{paths->data_dir / "logs", home_text});
  install_panic_hook();
  log_host("info", "tidewarden desktop " + p.context.version + " starting (linux x86_64)");
  if (!p.single_instance_note.empty()) log_host("warn", p.single_instance_note);

  auto cache = open_reads_cache_in(paths->data_dir, [](std::string_view why) {
    log_host("warn", "reads cache kept in memory: " + std::string(why));
  });
  if (!cache) setup_failed(cache.error());

  Workspace workspace = load_workspace(paths->data_dir, [](std::string_view level, std::string_view message) {
    log_host(level, message);
  });
  std::uint32_t keep_days = workspace.settings.cache.keep_days;

  SidecarOptions sidecar = default_sidecar_options();
  sidecar.data_dir = paths->data_dir;
  sidecar.log = [](std::string_view level, std::string_view message) { log_host(level, message); };
  sidecar.emit = [](std::string_view event, const nlohmann::ordered_json& payload) {
    program->bridge->emit_to("main", std::string(event), payload);
  };
  p.state = std::make_unique<AppState>(paths->data_dir, paths->credentials_dir, paths->home, paths->registry_path,
                                       std::move(sidecar), std::move(workspace), std::move(*cache));
  prune_saved_reads(*p.state->cache, keep_days);
  reconcile_at_start(*p.state);

  if (auto exe = shell::current_program_path(); !exe) {
    log_host("warn", "autostart not set: " + exe.error());
  } else if (auto config = shell::config_home(); !config) {
    log_host("warn", "autostart not set: no config folder");
  } else if (auto enabled = shell::Autostart(*config, p.context.product_name, *exe, {"--hidden"}).enable();
             !enabled) {
    log_host("warn", "autostart not set: " + enabled.error());
  } else {
    log_host("info", "autostart at logon set (--hidden, tray)");
  }

  p.host->state = p.state.get();

  // The tray: a desktop without a session bus runs the program without one.
  tray_state().request_exit = [] { gtk_main_quit(); };
  if (auto failure = build_tray(*p.host)) log_host("warn", "tray icon not available: " + *failure);
#ifdef TIDEWARDEN_TEST_HOOKS
  // Test builds only: "--test-menu-panels" keeps the web-view menu panels available, so their
  // windows, commands and pins can be tested.
  if (has_arg(p.args, "--test-menu-panels")) {
    tray_state().panels.panels_unavailable.store(false);
    if (const char* wait = g_getenv("TIDEWARDEN_TEST_PANEL_WAIT_MS"))
      panel_timings().ready_wait = std::chrono::milliseconds(std::atoi(wait));
    std::vector<PinRecord> pins;
    if (auto workspace = p.state->workspace.lock()) pins = (*workspace)->menu_pins;
    restore_menu_pins(*p.host, pins);
  }
#endif
  create_card_after_main_page(p);

  if (!has_arg(p.full_args, "--hidden")) show_main_window();
  start_auto_update_task(*p.host);
  tray_state().menu_listeners.push_back([](const std::string& id) {
    if (id == kShowMainMenuId) show_main_window();
  });
  register_deep_links(p, *paths);
  return G_SOURCE_REMOVE;
}

}  // namespace

void restart_app(const std::filesystem::path& installed) {
  Program& p = *program;
  shell::on_main_wait([&p] {
    if (p.window_memory) p.window_memory->save();
    return 0;
  });
  stop_work_before_exit();
  shell::release_single_instance(kBusName);
  std::vector<char*> argv;
  std::string path = installed.string();
  argv.push_back(path.data());
  for (auto& a : p.raw_args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  ::execv(path.c_str(), argv.data());
  log_host("error", "restart failed: " + std::string(std::strerror(errno)));
  std::_Exit(1);
}

void run(int argc, char** argv) {
  static Program the_program;
  program = &the_program;
  Program& p = the_program;
  for (int i = 1; i < argc; ++i) p.args.push_back(lossy_utf8(argv[i]));
  for (int i = 1; i < argc; ++i) p.raw_args.emplace_back(argv[i]);
  p.full_args.push_back(lossy_utf8(argv[0] ? argv[0] : ""));
  p.full_args.insert(p.full_args.end(), p.args.begin(), p.args.end());
#ifdef TIDEWARDEN_TEST_HOOKS
  // The flags a test driver adds are not part of the command line the program acts on.
  std::erase_if(p.full_args, [](const std::string& a) { return a == "--automation" || a.starts_with("--test-"); });
#endif

  append_start_log(p.args);

  if (!g_getenv("WEBKIT_DISABLE_DMABUF_RENDERER")) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  // Every JavaScript collection of the pages is a full one. The pages' heaps are small, and with
  // the default young-generation collections a screen the user has left (its elements and their
  // JavaScript objects) stays in memory until a full collection, which may not come for hours:
  // each visit to another screen would add a few MiB to a program that sits in the tray all day.
  if (!g_getenv("JSC_useGenerationalGC")) g_setenv("JSC_useGenerationalGC", "0", FALSE);

  p.context = build_context_on_thread();
#ifdef TIDEWARDEN_TEST_HOOKS
  apply_test_options(p.context, p.args);
#endif

  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("tidewarden desktop failed to start: cannot open the display\n", stderr);
    std::exit(101);
  }
  shell::set_main_thread();

  auto instance = shell::claim_single_instance(kBusName, p.full_args, current_folder(), on_second_instance);
  if (instance.outcome == shell::SingleInstance::Outcome::handed_over) std::exit(0);
  if (instance.outcome == shell::SingleInstance::Outcome::unavailable)
    p.single_instance_note = "single instance unavailable: " + instance.detail;

  shell::ShellOptions options;
  options.web_data_dir = std::filesystem::path(g_get_user_data_dir()) / p.context.identifier / "webview";
  options.automation = has_arg(p.args, "--automation");
  p.windows = std::make_unique<shell::Windows>(p.context, options);
  p.bridge = std::make_unique<shell::Bridge>(*p.windows, p.context.access, [](shell::Invocation& call) {
    return dispatch_command(*program->host, call);
  });
  p.host = std::make_unique<Host>(Host{p.context, *p.windows, *p.bridge});
  if (auto config = shell::config_home())
    p.window_memory = std::make_unique<shell::WindowMemory>(shell::window_state_file(*config, p.context.identifier));
  p.windows->on_window_created([](shell::Window& w) {
    attach_window_events(w, note_card_hidden, [] { quit_program(*program->host); });
    if (program->window_memory) program->window_memory->track(w);
  });

  for (const auto& config : p.context.windows) p.windows->create(config);

  for (int sig : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(sig, quit_on_signal, nullptr);
  g_idle_add(setup_app, nullptr);
  gtk_main();
  on_exit();
}

}  // namespace tw
