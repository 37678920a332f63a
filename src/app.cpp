#include "app.h"

#include "commands/dispatcher.h"
#include "context.h"
#include "entry.h"
#include "host.h"
#include "shell/bridge.h"
#include "shell/runtime.h"
#include "shell/windows.h"

#include <gtk/gtk.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace tw {

namespace {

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
    static_cast<Job*>(p)->result = std::make_unique<AppContext>(build_app_context());
    return nullptr;
  };
  if (pthread_create(&thread, &attr, body, &job) != 0) {
    pthread_attr_destroy(&attr);
    return build_app_context();
  }
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  return std::move(*job.result);
}

std::vector<std::string> arguments(int argc, char** argv) {
  std::vector<std::string> out;
  for (int i = 1; i < argc; ++i) out.push_back(lossy_utf8(argv[i]));
  return out;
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

}  // namespace

void run(int argc, char** argv) {
  const std::vector<std::string> args = arguments(argc, argv);
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("tidewarden desktop failed to start: cannot open display\n", stderr);
    std::exit(101);
  }
  shell::set_main_thread();
  static AppContext context = build_context_on_thread();

  shell::ShellOptions options;
  options.web_data_dir = std::filesystem::path(g_get_user_data_dir()) / context.identifier / "webview";
  options.automation = has_arg(args, "--automation");
#ifdef TIDEWARDEN_TEST_HOOKS
  apply_test_options(context, args);
#endif

  static shell::Windows windows(context, options);
  static Host* host = nullptr;
  static shell::Bridge bridge(windows, context.access, [](shell::Invocation& call) {
    return dispatch_command(*host, call);
  });
  static Host the_host{context, windows, bridge};
  host = &the_host;

  for (const auto& config : context.windows) {
    shell::Window& w = windows.create(config);
    if (&config == &context.windows.front()) {
      g_signal_connect(w.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }),
                       nullptr);
    }
  }
  // Until the set-up step decides, the windows are shown once the loop runs.
  g_idle_add(+[](gpointer) -> gboolean {
    for (const auto& label : windows.labels()) windows.show(label);
    return G_SOURCE_REMOVE;
  }, nullptr);

  gtk_main();
  std::exit(0);
}

}  // namespace tw
