#include "app.h"

#include "context.h"
#include "entry.h"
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

bool has_arg(int argc, char** argv, std::string_view wanted) {
  for (int i = 1; i < argc; ++i) {
    if (lossy_utf8(argv[i]) == wanted) return true;
  }
  return false;
}

}  // namespace

void run(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("tidewarden desktop failed to start: cannot open display\n", stderr);
    std::exit(101);
  }
  static const AppContext context = build_context_on_thread();

  shell::ShellOptions options;
  options.web_data_dir = std::filesystem::path(g_get_user_data_dir()) / context.identifier / "webview";
  options.automation = has_arg(argc, argv, "--automation");

  static shell::Windows windows(context, options);
  for (const auto& config : context.windows) {
    shell::Window& w = windows.create(config);
    if (w.label == "main") {
      g_signal_connect(w.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }),
                       nullptr);
    }
  }
  // Until the set-up step decides, the main window is shown once the loop runs.
  g_idle_add(+[](gpointer) -> gboolean {
    windows.show("main");
    return G_SOURCE_REMOVE;
  }, nullptr);

  gtk_main();
  std::exit(0);
}

}  // namespace tw
