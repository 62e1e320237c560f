// Shared by the shell's parts: the builder's state and the running application. GTK and WebKit
// types appear only here and in shell/*.cc.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"

namespace shell {

namespace detail {
void mark_main_thread();
}  // namespace detail

struct AppBuilder::State {
  std::vector<std::unique_ptr<Facility>> facilities;
  CommandHandler handler;
};

// The scheme the page is served under, and so its origin: pictorium://localhost.
inline constexpr char kScheme[] = "pictorium";
inline constexpr char kHost[] = "localhost";
inline constexpr char kOrigin[] = "pictorium://localhost";

// One window "main" and its web view. Both are owned by GTK; the pointers are cleared when the
// window is destroyed.
struct Window {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
};

// Shared by every web view of the application: one process pool serving the app's scheme, one
// website-data store in the app's data folder. Made with the first window; the runtime holds the
// only references and, living until the process ends, never releases them.
struct WebShared {
  WebKitWebContext* context = nullptr;
  WebKitNetworkSession* session = nullptr;
};

// The running application: made once by build_and_run, lives until the process ends, used only
// on the main thread.
struct Runtime {
  AppContext context;
  AppInfo info;
  CommandHandler handler;
  std::map<std::string, std::unique_ptr<Facility>, std::less<>> facilities;
  GtkApplication* app = nullptr;
  // This process runs the application ("startup" ran), rather than a launch that handed over to
  // the one already running.
  bool primary = false;
  std::vector<std::unique_ptr<Window>> windows;
  WebShared web;
};

// The one Runtime, or nullptr before build_and_run made it.
Runtime* runtime();

// window.cc: creates the window and web view of `settings`; a failure is the shell's fatal error.
void create_window(Runtime& rt, const WindowSettings& settings);
Window* find_window(Runtime& rt, std::string_view label);

// serving.cc: answers the app's scheme from the asset provider.
void register_app_scheme(Runtime& rt, WebKitWebContext* context);
// The asset key of a request: the percent-decoded path with one leading "/"; nullopt for a URI
// outside the app's origin.
std::optional<std::string> asset_key(const char* uri);
// Whether `uri` belongs to the application's own origin.
bool is_app_origin(const char* uri);
std::string app_url(std::string_view page);

// bridge.cc: the page's command bridge in this web view's content manager.
void install_bridge(Runtime& rt, Window& window, WebKitUserContentManager* manager);
// Routes one call: plug-in calls to facilities under the checker, others to the handler.
void route_call(Runtime& rt, CommandCall call);

// fonts.cc: the page's macOS font family, made from this platform's CJK and colour emoji fonts and
// the emoji supplement (fonts.h).
void install_platform_fonts(WebKitUserContentManager* manager);

// tooltips.cc: the web view's tooltips (the page's titles) on one line.
void keep_tooltips_on_one_line(WebKitWebView* view);
// GTK's label of the tooltip of `view`'s window, shown or not; nullptr before the first tooltip.
GtkLabel* tooltip_label(GtkWidget* view);

// menu.cc: the default menu bar and its actions.
void install_default_menu(Runtime& rt);

}  // namespace shell
