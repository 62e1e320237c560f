// The windows of the configuration and their web views.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "app_private.h"
#include "user_dirs.h"

namespace shell {
namespace {

// Made with the first window, from its settings; every later web view shares it.
WebShared& web_shared(Runtime& rt, const WindowSettings& settings) {
  WebShared& shared = rt.web;
  if (shared.context) return shared;
  shared.context = webkit_web_context_new();
  register_app_scheme(rt, shared.context);
  // Local storage and IndexedDB persist in the data folder between runs; without an absolute data
  // and cache folder nothing persists rather than landing under the working folder.
  const std::string data = settings.data_directory.value_or(rt.info.data_dir.string());
  const auto cache_base = user_cache_dir();
  if (settings.incognito || data.empty() || !cache_base) {
    shared.session = webkit_network_session_new_ephemeral();
  } else {
    const std::string cache = (*cache_base / rt.info.identifier).string();
    shared.session = webkit_network_session_new(data.c_str(), cache.c_str());
  }
  if (settings.proxy_url) {
    g_autoptr(WebKitNetworkProxySettings) proxy =
        webkit_network_proxy_settings_new(settings.proxy_url->c_str(), nullptr);
    webkit_network_session_set_proxy_settings(shared.session, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
  }
  return shared;
}

// The main view never leaves the application's origin; a page asking for a new window gets none.
// Frames may still show about:blank and about:srcdoc, which inherit their parent's origin.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const bool inherits = uri && (std::strcmp(uri, "about:blank") == 0 || std::strcmp(uri, "about:srcdoc") == 0);
  if (is_app_origin(uri) || inherits) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

void on_window_destroy(GtkWidget*, gpointer data) {
  auto* window = static_cast<Window*>(data);
  window->window = nullptr;
  window->view = nullptr;
}

int to_pixels(double logical) { return static_cast<int>(std::lround(logical)); }

// The configured sizes are the web view's: the page's viewport is exactly width x height, and
// never smaller than the minimum. The minimum is the web view's own size request, so GTK adds the
// menu bar to the window's minimum itself. The first size is set once the window is realized,
// which is when it puts the menu bar above the web view (or none, where the desktop shows the
// menu bar itself): the configured size plus that height. Nothing is added at the sides.
struct ContentSize {
  GtkWidget* view;
  int width;
  int height;
};

void on_realize_size_for_content(GtkWidget* window, gpointer data) {
  const auto* size = static_cast<const ContentSize*>(data);
  int window_min = 0;
  int view_min = 0;
  gtk_widget_measure(window, GTK_ORIENTATION_VERTICAL, size->width, &window_min, nullptr, nullptr, nullptr);
  gtk_widget_measure(size->view, GTK_ORIENTATION_VERTICAL, size->width, &view_min, nullptr, nullptr, nullptr);
  gtk_window_set_default_size(GTK_WINDOW(window), size->width, size->height + std::max(window_min - view_min, 0));
  // Once only: a later realize (after a hide) keeps the size the user gave the window.
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(on_realize_size_for_content), data);
}

void size_for_content(GtkWindow* window, GtkWidget* view, const WindowSettings& s) {
  const int width = to_pixels(s.width);
  const int height = to_pixels(s.height);
  if (s.resizable) {
    gtk_widget_set_size_request(view, s.min_width ? to_pixels(*s.min_width) : -1,
                                s.min_height ? to_pixels(*s.min_height) : -1);
  } else {
    gtk_widget_set_size_request(view, width, height);
  }
  gtk_window_set_default_size(window, width, height);
  g_signal_connect_data(
      window, "realize", G_CALLBACK(on_realize_size_for_content), new ContentSize{view, width, height},
      [](gpointer data, GClosure*) { delete static_cast<ContentSize*>(data); }, G_CONNECT_AFTER);
}

}  // namespace

Window* find_window(Runtime& rt, std::string_view label) {
  for (auto& w : rt.windows) {
    if (w->label == label && w->window) return w.get();
  }
  return nullptr;
}

void create_window(Runtime& rt, const WindowSettings& s) {
  if (s.url.find("://") != std::string::npos) {
    fatal("Failed to setup app: the window `" + s.label + "` must show a page of the app's own origin");
  }
  auto& shared = web_shared(rt, s);
  auto window = std::make_unique<Window>();
  window->label = s.label;

  g_autoptr(WebKitSettings) settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, s.devtools.value_or(false));
  webkit_settings_set_enable_javascript(settings, !s.javascript_disabled);
  if (s.user_agent) webkit_settings_set_user_agent(settings, s.user_agent->c_str());
  // The page is a static grid of text: painting it on the CPU costs nothing noticeable, while the
  // accelerated compositor's first frame over a software GL driver (no GPU, as under Xvfb) took
  // about 2.4 s of a 4.5 s start-up, with frames of 50-100 ms after it. It can go when that first
  // frame is cheap where the app runs (a GPU, or a faster software path): bench/startup shows it.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  g_autoptr(WebKitUserContentManager) manager = webkit_user_content_manager_new();
  install_bridge(rt, *window, manager);
  install_platform_fonts(manager);

  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shared.context, "network-session",
                                   shared.session, "user-content-manager", manager, "settings", settings, nullptr));
  if (!view) fatal("Failed to setup app: the web view of `" + s.label + "` could not be created");
  if (s.background_color) {
    GdkRGBA colour;
    if (gdk_rgba_parse(&colour, s.background_color->c_str())) webkit_web_view_set_background_color(view, &colour);
  }
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  keep_tooltips_on_one_line(view);

  GtkWidget* gtk_window = gtk_application_window_new(rt.app);
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(gtk_window), TRUE);
  gtk_window_set_title(GTK_WINDOW(gtk_window), s.title.c_str());
  gtk_window_set_resizable(GTK_WINDOW(gtk_window), s.resizable);
  gtk_window_set_decorated(GTK_WINDOW(gtk_window), s.decorations);
  gtk_window_set_deletable(GTK_WINDOW(gtk_window), s.closable);
  gtk_widget_set_focusable(gtk_window, s.focusable);
  if (s.theme) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", *s.theme == Theme::kDark, nullptr);
  }
  gtk_window_set_child(GTK_WINDOW(gtk_window), GTK_WIDGET(view));
  size_for_content(GTK_WINDOW(gtk_window), GTK_WIDGET(view), s);
  if (s.maximized) gtk_window_maximize(GTK_WINDOW(gtk_window));
  if (s.fullscreen) gtk_window_fullscreen(GTK_WINDOW(gtk_window));

  window->window = GTK_WINDOW(gtk_window);
  window->view = view;
  g_signal_connect(gtk_window, "destroy", G_CALLBACK(on_window_destroy), window.get());
  rt.windows.push_back(std::move(window));

  webkit_web_view_load_uri(view, app_url(s.url).c_str());
  if (s.visible) {
    gtk_widget_set_visible(gtk_window, TRUE);
    if (s.focus) {
      gtk_window_present(GTK_WINDOW(gtk_window));
      gtk_widget_grab_focus(GTK_WIDGET(view));
    }
  }
}

}  // namespace shell
