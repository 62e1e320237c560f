#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "app_private.h"
#include "environment.h"
#include "shell/async.h"
#include "user_dirs.h"

extern "C" void pictorium_icons_register_resource(void);

namespace shell {
namespace {

Runtime* g_runtime = nullptr;  // set once by build_and_run, never released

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

AppBuilder AppBuilder::invoke_handler(CommandHandler handler) && {
  state_->handler = std::move(handler);
  return std::move(*this);
}

std::string AppBuilder::build_and_run(AppContext context, std::function<void()> on_run_event) && {
  detail::mark_main_thread();
  if (g_runtime) return "the application is already built";
  if (auto error = check_context(context)) return *error;

  auto rt = std::make_unique<Runtime>();
  rt->info = AppInfo{context.config.identifier, context.config.product_name, app_data_dir(context.config.identifier)};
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

  set_rendering_environment();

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
