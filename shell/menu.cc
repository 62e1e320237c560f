// The default menu bar: the application menu, File, Edit, View and Window. The application adds
// nothing to it. There is no Help menu: with nothing to put in it, it would open empty. Edit
// items act on the active window's web view; their keys (Ctrl+C, ...) stay with the web view
// itself, so the page sees them as in any browser.
#include <cstring>

#include "app_private.h"

namespace shell {
namespace {

// Maps GTK's active window back to the shell's own Window record by pointer, skipping records
// whose window is gone; answers nullptr when the active window is none of the shell's.
Window* active_window(Runtime& rt) {
  GtkWindow* active = gtk_application_get_active_window(rt.app);
  for (auto& w : rt.windows) {
    if (w->window && w->window == active) return w.get();
  }
  return nullptr;
}

void quit_app(Runtime& rt) {
  // Destroying the windows first lets each web view close its page before the loop ends.
  for (auto& w : rt.windows) {
    if (w->window) gtk_window_destroy(w->window);
  }
  g_application_quit(G_APPLICATION(rt.app));
}

void on_quit(GSimpleAction*, GVariant*, gpointer data) { quit_app(*static_cast<Runtime*>(data)); }

// The authors text goes in as a single entry of a null-terminated list. Every string passed stays
// alive until gtk_show_about_dialog returns, the title temporary included, since it lasts to the
// end of the full call.
void on_about(GSimpleAction*, GVariant*, gpointer data) {
  auto& rt = *static_cast<Runtime*>(data);
  const auto& package = rt.context.package;
  const std::string version = package.version.to_string();
  const std::string authors(package.authors);
  const char* author_list[] = {authors.c_str(), nullptr};
  const std::string description(package.description);
  Window* parent = active_window(rt);
  gtk_show_about_dialog(parent ? parent->window : nullptr, "program-name", package.name.c_str(), "version",
                        version.c_str(), "comments", description.c_str(), "authors", author_list, "logo-icon-name",
                        rt.info.identifier.c_str(), "title", ("About " + package.name).c_str(), nullptr);
}

// Asks the window to close, so its own close handling still runs, unlike quit_app, which destroys
// the windows outright.
void on_close_window(GSimpleAction*, GVariant*, gpointer data) {
  if (Window* w = active_window(*static_cast<Runtime*>(data))) gtk_window_close(w->window);
}

// A toggle: Full Screen and F11 both leave full screen when the window is already in it.
void on_fullscreen(GSimpleAction*, GVariant*, gpointer data) {
  Window* w = active_window(*static_cast<Runtime*>(data));
  if (!w) return;
  if (gtk_window_is_fullscreen(w->window)) {
    gtk_window_unfullscreen(w->window);
  } else {
    gtk_window_fullscreen(w->window);
  }
}

void on_minimize(GSimpleAction*, GVariant*, gpointer data) {
  if (Window* w = active_window(*static_cast<Runtime*>(data))) gtk_window_minimize(w->window);
}

void on_maximize(GSimpleAction*, GVariant*, gpointer data) {
  Window* w = active_window(*static_cast<Runtime*>(data));
  if (!w) return;
  if (gtk_window_is_maximized(w->window)) {
    gtk_window_unmaximize(w->window);
  } else {
    gtk_window_maximize(w->window);
  }
}

// One action per editing command: its name is the command's ("Undo" -> "app.edit-Undo").
void on_edit(GSimpleAction* action, GVariant*, gpointer data) {
  Window* w = active_window(*static_cast<Runtime*>(data));
  if (!w || !w->view) return;
  const char* name = g_action_get_name(G_ACTION(action));
  webkit_web_view_execute_editing_command(w->view, name + std::strlen("edit-"));
}

// Answers a new menu the caller owns; each pair is a label and a full action name such as
// "app.quit".
GMenu* section_of(std::initializer_list<std::pair<const char*, const char*>> items) {
  GMenu* menu = g_menu_new();
  for (const auto& [label, action] : items) g_menu_append(menu, label, action);
  return menu;
}

// Takes `menu`.
void add_submenu(GMenu* bar, const char* label, GMenu* menu) {
  g_autoptr(GMenu) owned = menu;
  g_menu_append_submenu(bar, label, G_MENU_MODEL(owned));
}

}  // namespace

void install_default_menu(Runtime& rt) {
  // Each action is registered on the application with &rt as its data, so rt must outlive the
  // application. The menus below name these actions with literal "app.edit-..." strings, which
  // must stay equal to the names built here from WebKit's command macros.
  const GActionEntry entries[] = {
      {"about", on_about, nullptr, nullptr, nullptr, {}},
      {"quit", on_quit, nullptr, nullptr, nullptr, {}},
      {"close-window", on_close_window, nullptr, nullptr, nullptr, {}},
      {"fullscreen", on_fullscreen, nullptr, nullptr, nullptr, {}},
      {"minimize", on_minimize, nullptr, nullptr, nullptr, {}},
      {"maximize", on_maximize, nullptr, nullptr, nullptr, {}},
      {"edit-" WEBKIT_EDITING_COMMAND_UNDO, on_edit, nullptr, nullptr, nullptr, {}},
      {"edit-" WEBKIT_EDITING_COMMAND_REDO, on_edit, nullptr, nullptr, nullptr, {}},
      {"edit-" WEBKIT_EDITING_COMMAND_CUT, on_edit, nullptr, nullptr, nullptr, {}},
      {"edit-" WEBKIT_EDITING_COMMAND_COPY, on_edit, nullptr, nullptr, nullptr, {}},
      {"edit-" WEBKIT_EDITING_COMMAND_PASTE, on_edit, nullptr, nullptr, nullptr, {}},
      {"edit-" WEBKIT_EDITING_COMMAND_SELECT_ALL, on_edit, nullptr, nullptr, nullptr, {}},
  };
  g_action_map_add_action_entries(G_ACTION_MAP(rt.app), entries, G_N_ELEMENTS(entries), &rt);

  // Each key list ends with nullptr. Only quit, close and full screen get accelerators here.
  const char* quit_keys[] = {"<Control>q", nullptr};
  gtk_application_set_accels_for_action(rt.app, "app.quit", quit_keys);
  const char* close_keys[] = {"<Control>w", nullptr};
  gtk_application_set_accels_for_action(rt.app, "app.close-window", close_keys);
  const char* fullscreen_keys[] = {"F11", nullptr};
  gtk_application_set_accels_for_action(rt.app, "app.fullscreen", fullscreen_keys);

  const std::string& product = rt.context.package.name;
  const std::string about = "About " + product;
  const std::string quit = "Quit " + product;

  g_autoptr(GMenu) bar = g_menu_new();
  // app_menu and edit are plain pointers because add_submenu takes ownership of them. The sections
  // are g_autoptr because g_menu_append_section keeps its own reference to each.
  GMenu* app_menu = g_menu_new();
  g_autoptr(GMenu) about_section = section_of({{about.c_str(), "app.about"}});
  g_autoptr(GMenu) quit_section = section_of({{quit.c_str(), "app.quit"}});
  g_menu_append_section(app_menu, nullptr, G_MENU_MODEL(about_section));
  g_menu_append_section(app_menu, nullptr, G_MENU_MODEL(quit_section));
  add_submenu(bar, product.c_str(), app_menu);
  add_submenu(bar, "File", section_of({{"Close Window", "app.close-window"}}));

  GMenu* edit = g_menu_new();
  g_autoptr(GMenu) history = section_of({{"Undo", "app.edit-Undo"}, {"Redo", "app.edit-Redo"}});
  g_autoptr(GMenu) clipboard = section_of({{"Cut", "app.edit-Cut"},
                                           {"Copy", "app.edit-Copy"},
                                           {"Paste", "app.edit-Paste"},
                                           {"Select All", "app.edit-SelectAll"}});
  g_menu_append_section(edit, nullptr, G_MENU_MODEL(history));
  g_menu_append_section(edit, nullptr, G_MENU_MODEL(clipboard));
  add_submenu(bar, "Edit", edit);
  add_submenu(bar, "View", section_of({{"Full Screen", "app.fullscreen"}}));
  add_submenu(bar, "Window", section_of({{"Minimize", "app.minimize"}, {"Maximize", "app.maximize"}}));

  // The application keeps its own reference to the bar; the local one is dropped when the function
  // returns.
  gtk_application_set_menubar(rt.app, G_MENU_MODEL(bar));
}

}  // namespace shell
