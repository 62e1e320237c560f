#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <utility>

#include "app_private.h"
#include "render_device.h"
#include "shell/async.h"
#include "user_dirs.h"

extern "C" void pictorium_icons_register_resource(void);
extern char** environ;

namespace shell {
namespace {

Runtime* g_runtime = nullptr;  // set once by build_and_run, never released

// The variables the shell added to this process's environment for itself, which programs started
// for the user must not inherit (user_environment). The lock also orders those additions with
// the reads of user_environment.
std::mutex g_environment_mutex;
std::vector<std::string> g_shell_variables;

// Sets `name` for this process (and the web process, which inherits it) unless the user set it.
void set_unless_user_set(const char* name, const char* value) {
  std::lock_guard lock(g_environment_mutex);
  if (g_getenv(name)) return;
  g_setenv(name, value, TRUE);
  g_shell_variables.emplace_back(name);
}

// Empty when no absolute folder can be found: the store then refuses to load, and the page keeps
// its preferences in local storage. (GLib's answer would be relative to the working folder when
// HOME is set but empty.)
std::filesystem::path app_data_dir(const std::string& identifier) {
  const auto base = user_data_dir();
  return base ? *base / identifier : std::filesystem::path();
}

// "com.corvane.pictorium" -> "/com/corvane/pictorium/icons": where the icon resource keeps the
// application icon, as an icon theme's hicolor/<size>/apps/<identifier>.png.
std::string icon_resource_path(const std::string& identifier) {
  std::string path = "/" + identifier + "/icons";
  for (auto& c : path) {
    if (c == '.') c = '/';
  }
  return path;
}

std::optional<std::string> check_context(const AppContext& context) {
  if (!context.assets) return "the application context has no asset provider";
  if (!context.permissions) return "the application context has no permission checker";
  const auto& icon = context.default_window_icon;
  if (icon.rgba.size() != std::size_t{icon.width} * icon.height * 4 || icon.width == 0) {
    return "the default window icon is not a whole RGBA image";
  }
  if (context.config.identifier.empty()) return "the configuration has no bundle identifier";
  return std::nullopt;
}

void on_startup(GApplication*, gpointer data) {
  auto& rt = *static_cast<Runtime*>(data);
  rt.primary = true;
  // Windows take their icon by name: the compiled-in icons, registered under the app's id.
  pictorium_icons_register_resource();
  gtk_icon_theme_add_resource_path(gtk_icon_theme_get_for_display(gdk_display_get_default()),
                                   icon_resource_path(rt.info.identifier).c_str());
  gtk_window_set_default_icon_name(rt.info.identifier.c_str());
  install_default_menu(rt);
}

void on_activate(GApplication*, gpointer data) {
  auto& rt = *static_cast<Runtime*>(data);
  // A later launch hands over to this process and activates it again: it brings the windows
  // forward rather than opening more.
  if (!rt.windows.empty()) {
    for (const auto& window : rt.windows) {
      if (window->window) gtk_window_present(window->window);
    }
    return;
  }
  for (const auto& settings : rt.context.config.windows) {
    if (settings.create) create_window(rt, settings);
  }
}

}  // namespace

Runtime* runtime() { return g_runtime; }

[[noreturn]] void fatal(const std::string& line) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  std::_Exit(kFatalExitStatus);
}

AppBuilder::AppBuilder(std::unique_ptr<State> state) : state_(std::move(state)) {}
AppBuilder::AppBuilder(AppBuilder&&) noexcept = default;
AppBuilder& AppBuilder::operator=(AppBuilder&&) noexcept = default;
AppBuilder::~AppBuilder() = default;

AppBuilder AppBuilder::default_builder() {
  auto state = std::make_unique<State>();
  state->handler = [](CommandCall) { return false; };
  return AppBuilder(std::move(state));
}

AppBuilder AppBuilder::register_facility(std::unique_ptr<Facility> facility) && {
  state_->facilities.push_back(std::move(facility));
  return std::move(*this);
}

std::vector<std::string> user_environment() {
  std::lock_guard lock(g_environment_mutex);
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text(*entry);
    const auto name = text.substr(0, text.find('='));
    bool added_by_shell = false;
    for (const auto& shell_variable : g_shell_variables) added_by_shell = added_by_shell || name == shell_variable;
    if (!added_by_shell) entries.emplace_back(text);
  }
  return entries;
}

AppBuilder AppBuilder::invoke_handler(CommandHandler handler) && {
  state_->handler = std::move(handler);
  return std::move(*this);
}

std::string AppBuilder::build_and_run(AppContext context, std::function<void()> on_run_event) && {
  detail::mark_main_thread();
  if (g_runtime) return "the application is already built";
  if (auto error = check_context(context)) return *error;

  auto rt = std::make_unique<Runtime>();
  rt->info = AppInfo{context.config.identifier, context.config.product_name,
                     app_data_dir(context.config.identifier)};
  rt->context = std::move(context);
  rt->handler = std::move(state_->handler);
  for (auto& facility : state_->facilities) {
    const std::string name = facility->name();
    if (rt->facilities.contains(name)) return "the facility `" + name + "` is registered twice";
    if (auto error = facility->initialise(rt->info)) {
      return "failed to initialise facility `" + name + "`: " + *error;
    }
    rt->facilities.emplace(name, std::move(facility));
  }
  state_.reset();

  // The window holds one web view that paints on the CPU (see window.cc), so GTK's GL renderer
  // has nothing to accelerate, and setting it up over a software GL driver cost about 0.5 s of
  // start-up and 120 MiB. A renderer the user chose through the environment still wins. It goes
  // together with the CPU painting in window.cc.
  set_unless_user_set("GSK_RENDERER", "cairo");
  // For the same reason nothing here draws with GL, yet on X11 GDK loads and initialises the GL
  // driver when it opens the display (to pick a visual), in this process and again in the web
  // process, and WebKit sets up its DMA-BUF renderer, which only carries composited frames and
  // the view never composites. Over Mesa's software driver that was about 100 ms of start-up
  // (exec to the first grid on screen, 556 -> 452 ms). The web process inherits both variables;
  // like GSK_RENDERER, the system opener a link starts does not (user_environment): the browser
  // keeps its GL.
  set_unless_user_set("GDK_DEBUG", "gl-disable");
  set_unless_user_set("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
  // And to tell the web process which render node to use, WebKit asks EGL in this process, which
  // loads and links the GL driver (with Mesa, all of LLVM) as the first page starts loading: 35 ms
  // of this process's time, after it has started the web process, and GL driver pages this
  // process never uses again (its PSS 16-23 MiB less without them, the tree's about 8 MiB).
  // Naming the node spares all of it; only WebGL, which the page never uses, would reach the
  // device, and it works either way.
  set_unless_user_set("WEBKIT_WEB_RENDER_DEVICE_FILE", render_device_file().c_str());

  // Without a display nothing can be shown: a build failure, not a crash inside GTK.
  if (!gtk_init_check()) return "failed to initialise GTK: cannot open the display";
  g_set_application_name(rt->context.config.product_name.c_str());

  // Unique on the session bus under the bundle identifier: a second launch hands over to the
  // running process, which presents its window, and ends (status 0), so that two processes never
  // hold two copies of the preferences. Without a session bus GLib runs every launch on its own;
  // the store facility then keeps a later one off the preference file.
  const char* id = g_application_id_is_valid(rt->info.identifier.c_str()) ? rt->info.identifier.c_str() : nullptr;
  rt->app = gtk_application_new(id, G_APPLICATION_DEFAULT_FLAGS);
  g_runtime = rt.release();
  g_signal_connect(g_runtime->app, "startup", G_CALLBACK(on_startup), g_runtime);
  g_signal_connect(g_runtime->app, "activate", G_CALLBACK(on_activate), g_runtime);
  if (on_run_event) run_on_main(std::move(on_run_event));

  // No arguments: GApplication would parse them, and arguments must change nothing.
  g_application_run(G_APPLICATION(g_runtime->app), 0, nullptr);

  // A launch that handed over ran nothing of its own to finish.
  if (g_runtime->primary) {
    for (auto& [name, facility] : g_runtime->facilities) facility->on_exit();
  }
  std::fflush(stdout);
  std::fflush(stderr);
  // Worker tasks may still run (a download nobody waits for): end without running destructors
  // under them.
  std::_Exit(0);
}

}  // namespace shell
