/*
 * Builds the compiled-in permission manifests from constant command lists. Each ManifestSource
 * names a manifest and holds spans of its commands, of the commands its default group allows, and
 * of references to other manifests; build_manifest turns one source into a PermissionManifest, and
 * build_manifest_table does this for every entry of kManifests. Nothing is cached: each call
 * rebuilds every map from the constants. record_suffix gives the identifier spelling shared by
 * records and default-group members.
 */
#include "permission_manifests.h"

#include <array>
#include <span>

namespace pictorium {
namespace {

using Names = std::span<const std::string_view>;

// One plug-in as compiled in: its commands (sorted), the commands whose "allow-" record its
// default group lists, and any references to other manifests that the default group holds.
struct ManifestSource {
  std::string_view name;
  // Empty for "core", which defines no records of its own and only references other manifests'
  // default groups.
  Names commands;
  // Each entry must also appear in commands, or the default group names an "allow-" record that
  // build_manifest never creates.
  Names default_commands;
  // Copied verbatim into the default group after the "allow-" members; each holds ':' and so names
  // another manifest's record or group.
  Names default_references;
};

// Paired with empty default spans in kManifests, so a grant of "clipboard-manager:default" brings
// in no command at all.
constexpr std::array<std::string_view, 6> kClipboardCommands = {
    "clear", "read_image", "read_text", "write_html", "write_image", "write_text"};

// One reference to the default group of each core:* manifest in kManifests, so "core:default"
// gathers all of them.
constexpr std::array<std::string_view, 9> kCoreDefaults = {
    "core:path:default",  "core:event:default",     "core:window:default",
    "core:webview:default", "core:app:default",     "core:image:default",
    "core:resources:default", "core:menu:default",  "core:tray:default"};

constexpr std::array<std::string_view, 15> kAppCommands = {
    "ambrix_version", "app_hide",        "app_show",
    "bundle_type",    "default_window_icon", "fetch_data_store_identifiers",
    "identifier",     "name",            "register_listener",
    "remove_data_store", "remove_listener", "set_app_theme",
    "set_dock_visibility", "supports_multiple_windows", "version"};
// A subset of kAppCommands: commands such as app_hide, app_show, set_app_theme,
// set_dock_visibility and the data-store ones stay out of the default and need their own "allow-"
// grant.
constexpr std::array<std::string_view, 8> kAppDefaults = {
    "ambrix_version",    "bundle_type",     "identifier",
    "name",              "register_listener", "remove_listener",
    "supports_multiple_windows", "version"};

// Used as both commands and defaults in kManifests, like the image, menu, path, resources, tray
// and store lists, so each of those default groups allows every command of its manifest.
constexpr std::array<std::string_view, 4> kEventCommands = {"emit", "emit_to", "listen", "unlisten"};

constexpr std::array<std::string_view, 5> kImageCommands = {"from_bytes", "from_path", "new", "rgba", "size"};

constexpr std::array<std::string_view, 22> kMenuCommands = {
    "append",          "create_default",
    "get",             "insert",
    "is_checked",      "is_enabled",
    "items",           "new",
    "popup",           "prepend",
    "remove",          "remove_at",
    "set_accelerator", "set_as_app_menu",
    "set_as_help_menu_for_nsapp", "set_as_window_menu",
    "set_as_windows_menu_for_nsapp", "set_checked",
    "set_enabled",     "set_icon",
    "set_text",        "text"};

constexpr std::array<std::string_view, 8> kPathCommands = {
    "basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"};

constexpr std::array<std::string_view, 1> kResourcesCommands = {"close"};

constexpr std::array<std::string_view, 12> kTrayCommands = {
    "get_by_id",          "new",
    "remove_by_id",       "set_icon",
    "set_icon_as_template", "set_icon_with_as_template",
    "set_menu",           "set_show_menu_on_left_click",
    "set_temp_dir_path",  "set_title",
    "set_tooltip",        "set_visible"};

constexpr std::array<std::string_view, 18> kWebviewCommands = {
    "clear_all_browsing_data", "create_webview",
    "create_webview_window",   "get_all_webviews",
    "internal_toggle_devtools", "print",
    "reparent",                "set_webview_auto_resize",
    "set_webview_background_color", "set_webview_focus",
    "set_webview_position",    "set_webview_size",
    "set_webview_zoom",        "webview_close",
    "webview_hide",            "webview_position",
    "webview_show",            "webview_size"};
// Only these four of the web-view commands come with "core:webview:default"; creating, closing,
// resizing and the other setters need explicit grants.
constexpr std::array<std::string_view, 4> kWebviewDefaults = {
    "get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"};

// Order does not affect the records, which land in a std::map keyed by identifier.
constexpr std::array<std::string_view, 78> kWindowCommands = {
    "activity_name",          "available_monitors",
    "center",                 "close",
    "create",                 "current_monitor",
    "cursor_position",        "destroy",
    "get_all_windows",        "hide",
    "inner_position",         "inner_size",
    "internal_toggle_maximize", "is_always_on_top",
    "is_closable",            "is_decorated",
    "is_enabled",             "is_focused",
    "is_fullscreen",          "is_maximizable",
    "is_maximized",           "is_minimizable",
    "is_minimized",           "is_resizable",
    "is_visible",             "maximize",
    "minimize",               "monitor_from_point",
    "outer_position",         "outer_size",
    "primary_monitor",        "request_user_attention",
    "scale_factor",           "scene_identifier",
    "set_always_on_bottom",   "set_always_on_top",
    "set_background_color",   "set_badge_count",
    "set_badge_label",        "set_closable",
    "set_content_protected",  "set_cursor_grab",
    "set_cursor_icon",        "set_cursor_position",
    "set_cursor_visible",     "set_decorations",
    "set_effects",            "set_enabled",
    "set_focus",              "set_focusable",
    "set_fullscreen",         "set_icon",
    "set_ignore_cursor_events", "set_max_size",
    "set_maximizable",        "set_min_size",
    "set_minimizable",        "set_overlay_icon",
    "set_position",           "set_progress_bar",
    "set_resizable",          "set_shadow",
    "set_simple_fullscreen",  "set_size",
    "set_size_constraints",   "set_skip_taskbar",
    "set_theme",              "set_title",
    "set_title_bar_style",    "set_visible_on_all_workspaces",
    "show",                   "start_dragging",
    "start_resize_dragging",  "theme",
    "title",                  "toggle_maximize",
    "unmaximize",             "unminimize"};
// Mostly queries (is_*, sizes, positions, monitors, title, theme) plus internal_toggle_maximize;
// setters and actions such as close or set_size stay out of the default.
constexpr std::array<std::string_view, 28> kWindowDefaults = {
    "activity_name",   "available_monitors", "current_monitor",   "cursor_position",
    "get_all_windows", "inner_position",     "inner_size",        "internal_toggle_maximize",
    "is_always_on_top", "is_closable",       "is_decorated",      "is_enabled",
    "is_focused",      "is_fullscreen",      "is_maximizable",    "is_maximized",
    "is_minimizable",  "is_minimized",       "is_resizable",      "is_visible",
    "monitor_from_point", "outer_position",  "outer_size",        "primary_monitor",
    "scale_factor",    "scene_identifier",   "theme",             "title"};

constexpr std::array<std::string_view, 14> kStoreCommands = {
    "clear", "delete", "entries", "get",  "get_store", "has",  "keys",
    "length", "load",  "reload",  "reset", "save",     "set",  "values"};

// In name order, as the table is built.
const std::array<ManifestSource, 12> kManifests = {{
    {"clipboard-manager", kClipboardCommands, {}, {}},
    {"core", {}, {}, kCoreDefaults},
    {"core:app", kAppCommands, kAppDefaults, {}},
    {"core:event", kEventCommands, kEventCommands, {}},
    {"core:image", kImageCommands, kImageCommands, {}},
    {"core:menu", kMenuCommands, kMenuCommands, {}},
    {"core:path", kPathCommands, kPathCommands, {}},
    {"core:resources", kResourcesCommands, kResourcesCommands, {}},
    {"core:tray", kTrayCommands, kTrayCommands, {}},
    {"core:webview", kWebviewCommands, kWebviewDefaults, {}},
    {"core:window", kWindowCommands, kWindowDefaults, {}},
    {"store", kStoreCommands, kStoreCommands, {}},
}};

// For "read_text" this yields records "allow-read-text" (commands_allow = {"read_text"}) and
// "deny-read-text" (commands_deny = {"read_text"}). The groups map stays empty; only default_group
// is filled.
PermissionManifest build_manifest(const ManifestSource& source) {
  PermissionManifest manifest;
  for (std::string_view command : source.commands) {
    // Computed once so both records of a command share the same suffix.
    const std::string suffix = record_suffix(command);
    PermissionRecord allow;
    allow.identifier = "allow-" + suffix;
    allow.commands_allow = {std::string(command)};
    PermissionRecord deny;
    deny.identifier = "deny-" + suffix;
    deny.commands_deny = {std::string(command)};
    // emplace leaves an existing key untouched, so two commands with the same suffix, such as
    // "a_b" and "a-b", would keep only the first one's records.
    manifest.records.emplace(allow.identifier, std::move(allow));
    manifest.records.emplace(deny.identifier, std::move(deny));
  }
  // The description is left empty.
  manifest.default_group.identifier = "default";
  for (std::string_view command : source.default_commands) {
    // Members name the record by identifier, not the command: "set_focus" becomes
    // "allow-set-focus".
    manifest.default_group.members.push_back("allow-" + record_suffix(command));
  }
  // References follow the bare members, so for "core" the group holds only references.
  for (std::string_view reference : source.default_references) {
    manifest.default_group.members.emplace_back(reference);
  }
  return manifest;
}

}  // namespace

// Only underscores change; '-', upper case and every other character pass through, and an empty
// command gives an empty suffix.
std::string record_suffix(std::string_view command) {
  std::string suffix(command);
  for (char& c : suffix) {
    if (c == '_') c = '-';
  }
  return suffix;
}

ManifestTable build_manifest_table() {
  ManifestTable table;
  for (const ManifestSource& source : kManifests) {
    // emplace keeps the first manifest if a name were repeated in kManifests.
    table.emplace(std::string(source.name), build_manifest(source));
  }
  return table;
}

}  // namespace pictorium
