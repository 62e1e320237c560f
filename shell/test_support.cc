/*
 * Lets tests inspect and drive the running shell. Each entry point looks up the runtime, and most
 * look up the window labelled "main"; each then either reads GTK or WebKit state into JSON text or
 * acts on it. menu_bar walks the menubar model and uses add_items to flatten its sections. tooltip
 * reads the label that tooltip_label finds. evaluate hands the script to WebKit and carries the
 * caller's callback on a heap-allocated Evaluation, which on_evaluated frees after answering.
 */
#include "test_support.h"

#include <nlohmann/json.hpp>

#include "app_private.h"
#include "user_dirs.h"

namespace shell::test_support {
namespace {

// Carries the callback through WebKit's C callback. evaluate allocates it, and on_evaluated takes
// ownership, so each call is answered once.
struct Evaluation {
  std::function<void(bool, std::string)> done;
};

void on_evaluated(GObject* source, GAsyncResult* result, gpointer data) {
  // Ownership is taken first so that the Evaluation is freed on both the error return and the
  // success return.
  std::unique_ptr<Evaluation> evaluation(static_cast<Evaluation*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!value) {
    evaluation->done(false, error ? error->message : "evaluation failed");
    return;
  }
  // An undefined result, or one that jsc_value_to_json turns into no text, is answered as "null".
  // For example, "return 1 + 1" answers "2".
  std::string json = "null";
  if (!jsc_value_is_undefined(value)) {
    g_autofree char* text = jsc_value_to_json(value, 0);
    if (text) json = text;
  }
  evaluation->done(true, json);
}

// Answers "" when the attribute is missing or is not of type "s". The std::string is built before
// g_autofree frees the copy.
std::string string_attribute(GMenuModel* model, int index, const char* name) {
  g_autofree char* value = nullptr;
  return g_menu_model_get_item_attribute(model, index, name, "s", &value) ? value : "";
}

// The leaf items of a menu, its sections' items in their place.
void add_items(GtkApplication* app, GMenuModel* menu, nlohmann::json& items) {
  for (int i = 0; i < g_menu_model_get_n_items(menu); ++i) {
    // A section contributes no entry of its own. Its items are spliced in at its position,
    // recursively.
    if (g_autoptr(GMenuModel) section = g_menu_model_get_item_link(menu, i, G_MENU_LINK_SECTION)) {
      add_items(app, section, items);
      continue;
    }
    const std::string action = string_attribute(menu, i, G_MENU_ATTRIBUTE_ACTION);
    // The application's action group knows "app.quit" as "quit". A name with any other prefix is
    // looked up as written, so it reports disabled unless the application has an action of that
    // exact name.
    const std::string name = action.starts_with("app.") ? action.substr(4) : action;
    const bool enabled = g_action_group_has_action(G_ACTION_GROUP(app), name.c_str()) &&
                         g_action_group_get_action_enabled(G_ACTION_GROUP(app), name.c_str());
    nlohmann::json accels = nlohmann::json::array();
    // Accelerators are looked up under the detailed name, for example "app.quit".
    g_auto(GStrv) keys = gtk_application_get_accels_for_action(app, action.c_str());
    for (char** key = keys; key && *key; ++key) accels.push_back(*key);
    items.push_back({{"label", string_attribute(menu, i, G_MENU_ATTRIBUTE_LABEL)},
                     {"action", action},
                     {"enabled", enabled},
                     {"accels", accels}});
  }
}

}  // namespace

// Answers "[]" when there is no runtime, no application or no menubar. A top-level item without a
// submenu gives a menu whose "items" is empty.
std::string menu_bar() {
  Runtime* rt = runtime();
  nlohmann::json menus = nlohmann::json::array();
  GMenuModel* bar = rt && rt->app ? gtk_application_get_menubar(rt->app) : nullptr;
  for (int i = 0; bar && i < g_menu_model_get_n_items(bar); ++i) {
    nlohmann::json items = nlohmann::json::array();
    if (g_autoptr(GMenuModel) submenu = g_menu_model_get_item_link(bar, i, G_MENU_LINK_SUBMENU)) {
      add_items(rt->app, submenu, items);
    }
    menus.push_back({{"label", string_attribute(bar, i, G_MENU_ATTRIBUTE_LABEL)}, {"items", items}});
  }
  return menus.dump();
}

std::string tooltip() {
  Runtime* rt = runtime();
  Window* window = rt ? find_window(*rt, "main") : nullptr;
  GtkLabel* label = window && window->view ? tooltip_label(GTK_WIDGET(window->view)) : nullptr;
  if (!label) return R"({"shown":false})";
  // The label's native is the tooltip window. Its mapped state says whether a tooltip shows now,
  // and its size is the size reported.
  GtkWidget* tooltip_window = GTK_WIDGET(gtk_widget_get_native(GTK_WIDGET(label)));
  return nlohmann::json{{"shown", gtk_widget_get_mapped(tooltip_window) != FALSE},
                        {"text", gtk_label_get_text(label)},
                        {"lines", pango_layout_get_line_count(gtk_label_get_layout(label))},
                        {"width", gtk_widget_get_width(tooltip_window)},
                        {"height", gtk_widget_get_height(tooltip_window)}}
      .dump();
}

void evaluate(std::string body, std::function<void(bool ok, std::string result)> done) {
  Runtime* rt = runtime();
  Window* window = rt ? find_window(*rt, "main") : nullptr;
  if (!window || !window->view) {
    done(false, "no window");
    return;
  }
  // The body's length is passed explicitly. There are no arguments, no world name (so the page's
  // default world), no source URI and no cancellable.
  webkit_web_view_call_async_javascript_function(window->view, body.c_str(), static_cast<gssize>(body.size()), nullptr,
                                                 nullptr, nullptr, nullptr, on_evaluated,
                                                 new Evaluation{std::move(done)});
}

void replace_account_home(std::optional<std::string> home) { detail::replace_account_home(std::move(home)); }

// Answers "no window" before the main window exists. Otherwise it changes the main view's network
// session.
std::string route_web_requests(const std::string& proxy_url) {
  Runtime* rt = runtime();
  Window* window = rt ? find_window(*rt, "main") : nullptr;
  if (!window || !window->view) return "no window";
  WebKitNetworkSession* session = webkit_web_view_get_network_session(window->view);
  WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(proxy_url.c_str(), nullptr);
  webkit_network_session_set_proxy_settings(session, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
  webkit_network_proxy_settings_free(proxy);
  webkit_network_session_set_tls_errors_policy(session, WEBKIT_TLS_ERRORS_POLICY_IGNORE);
  return "";
}

// Does nothing without a runtime or an application. Otherwise it activates the application's
// "quit" action.
void quit() {
  Runtime* rt = runtime();
  if (!rt || !rt->app) return;
  g_action_group_activate_action(G_ACTION_GROUP(rt->app), "quit", nullptr);
}

}  // namespace shell::test_support
