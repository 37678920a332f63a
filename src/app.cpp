#include "app.h"

#include "commands/dispatcher.h"
#include "deep_link.h"
#include "context.h"
#include "entry.h"
#include "host.h"
#include "shell/bridge.h"
#include "shell/deep_link_service.h"
#include "shell/runtime.h"
#include "shell/single_instance.h"
#include "shell/url.h"
#include "shell/windows.h"
#include "window_events.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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
  context.access.commands["plugin:test|emit_to"].push_back(shell::Grant{{"*"}, {}});
}
#endif

struct Program {
  AppContext context;
  std::vector<std::string> args;  // after the program path
  std::unique_ptr<shell::Windows> windows;
  std::unique_ptr<shell::Bridge> bridge;
  std::unique_ptr<Host> host;
  std::string single_instance_note;
};

Program* program = nullptr;

void show_main_window() {
  shell::on_main([] {
    if (program && program->windows) program->windows->show("main");
  });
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

// The loop is about to end: stop what runs beside the program.
void on_exit() {
  shell::stop_runtime();
}

// Once the loop runs: the windows exist (hidden); decide what to show.
gboolean setup_app(gpointer) {
  Program& p = *program;
  if (!has_arg(p.args, "--hidden")) show_main_window();
  return G_SOURCE_REMOVE;
}

}  // namespace

void run(int argc, char** argv) {
  static Program the_program;
  program = &the_program;
  Program& p = the_program;
  for (int i = 1; i < argc; ++i) p.args.push_back(lossy_utf8(argv[i]));

  if (!g_getenv("WEBKIT_DISABLE_DMABUF_RENDERER")) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);

  p.context = build_context_on_thread();
#ifdef TIDEWARDEN_TEST_HOOKS
  apply_test_options(p.context, p.args);
#endif

  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("tidewarden desktop failed to start: cannot open the display\n", stderr);
    std::exit(101);
  }
  shell::set_main_thread();

  std::vector<std::string> full_args{lossy_utf8(argv[0] ? argv[0] : "")};
  full_args.insert(full_args.end(), p.args.begin(), p.args.end());
  auto instance = shell::claim_single_instance(kBusName, full_args, current_folder(), on_second_instance);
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
  p.windows->on_window_created([](shell::Window& w) { attach_window_events(w, nullptr); });

  for (const auto& config : p.context.windows) p.windows->create(config);

  for (int sig : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(sig, quit_on_signal, nullptr);
  g_idle_add(setup_app, nullptr);
  gtk_main();
  on_exit();
  std::exit(0);
}

}  // namespace tw
