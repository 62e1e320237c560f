// The application's configuration as the shell takes it. Every field is a value with a role; a
// field that means nothing on GTK is kept and says so, so that the configuration reads whole.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/semver.h"

namespace shell {

// A parsed absolute URL: scheme "://" host [":" port] path. Enough for the addresses that the
// configuration holds.
struct Url {
  std::string scheme;
  std::string host;
  std::optional<std::uint16_t> port;
  std::string path;  // at least "/"
  static std::optional<Url> parse(std::string_view text);
  std::string to_string() const;
};

enum class Theme { kLight, kDark };
enum class TitleBarStyle { kVisible, kTransparent, kOverlay };

// One window and its web view. Lengths are logical pixels; width and height, and the minimum,
// are the web view's (the page's viewport): the window adds the menu bar above it.
struct WindowSettings {
  std::string label = "main";
  std::string url = "index.html";  // a page of the application's own origin
  bool create = true;              // created as soon as the main loop runs
  std::string title = "Pictorium shell";
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;   // GTK 4 has no maximum size: must stay unset
  std::optional<double> max_height;  // likewise
  std::optional<double> x;           // GTK 4 cannot place windows: must stay unset
  std::optional<double> y;
  bool center = false;               // the display server places the window; GTK 4 cannot centre it
  bool prevent_overflow = false;     // no meaning on GTK
  bool resizable = true;
  bool maximizable = true;           // the Window menu's Maximize
  bool minimizable = true;           // the Window menu's Minimize
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool decorations = true;
  bool shadow = true;                // drawn by the window manager on X11; no setting on GTK
  bool always_on_top = false;        // no GTK 4 setting; left to the window manager
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;    // no meaning on Linux
  bool skip_taskbar = false;         // no GTK 4 setting
  bool transparent = false;
  std::optional<Theme> theme;        // unset: follow the system's light or dark appearance
  TitleBarStyle title_bar_style = TitleBarStyle::kVisible;  // the standard title bar
  bool hidden_title = false;
  std::optional<std::string> background_color;  // unset: the web view's default
  bool accept_first_mouse = false;   // macOS only
  // Web view.
  bool incognito = false;            // false: website data (local storage) persists in the data folder
  std::optional<std::string> user_agent;  // unset: the web view's own
  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = false;
  std::optional<bool> devtools;      // unset: the shell's rule (off)
  bool javascript_disabled = false;
  bool allow_link_preview = true;    // macOS only
  bool general_autofill_enabled = true;  // no WebKitGTK setting
  std::optional<std::string> proxy_url;
  std::optional<std::string> data_directory;  // unset: the application's data folder
};

struct AssetProtocol {
  bool enabled = false;  // the shell serves no local files to the page
  std::vector<std::string> scope;
};

struct SecuritySettings {
  std::optional<std::string> csp;      // none: the page is served without a content-security policy
  std::optional<std::string> dev_csp;
  bool freeze_prototype = false;
  bool no_csp_modification = false;    // meaningful only with a csp
  AssetProtocol asset_protocol;
  bool isolation_pattern = false;      // false: the plain pattern, the page calls the bridge itself
  std::vector<std::string> capabilities;  // none: the grant is compiled in separately
  std::map<std::string, std::string> headers;  // extra response headers: none
};

struct BuildSettings {
  std::string frontend_dist;  // the built page the asset table embeds
  Url dev_url;                // a development server; the built application never uses it
  std::vector<std::string> before_commands;  // none
  bool remove_unused_commands = false;
};

struct BundleSettings {
  bool active = true;
  std::vector<std::string> icons;  // in order
  // Publisher, home page, copyright, licence, category, descriptions, resources, external binaries
  // and file associations are unset; the per-platform sections keep their defaults.
  std::optional<std::string> publisher;
  std::optional<std::string> homepage;
  std::optional<std::string> copyright;
  std::optional<std::string> license;
  std::optional<std::string> category;
  std::uint32_t android_min_sdk_version = 24;
};

struct AppConfiguration {
  // Identity.
  std::string product_name;
  std::string version;
  std::string identifier;
  std::optional<std::string> main_binary_name;  // unset: the build's own executable name
  // Application.
  std::vector<WindowSettings> windows;
  SecuritySettings security;
  bool tray_icon = false;
  bool macos_private_api = false;
  bool page_global_api = false;     // the page brings its own bridge module
  bool use_app_id_as_gtk_id = false;  // off: the GApplication runs without an application id
  BuildSettings build;
  BundleSettings bundle;
  std::map<std::string, nlohmann::json> facility_settings;  // by facility name: none
};

struct PackageInformation {
  std::string name;  // the product name; the menu bar's application items carry it
  SemVer version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

// An RGBA image, 4 bytes a pixel (red, green, blue, alpha; alpha not premultiplied), referred to in
// place.
struct WindowIcon {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

}  // namespace shell
