// The application's configuration as the shell takes it: only what the GTK backend reads. The
// product's whole configuration, as one reviewable record, is config/app_identity.h.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shell/semver.h"

namespace shell {

enum class Theme { kLight, kDark };

// One window and its web view, as the GTK backend honours them: nothing else of a window is
// configurable here. Lengths are logical pixels; width and height, and the minimum, are the web
// view's (the page's viewport): the window adds the menu bar above it.
struct WindowSettings {
  std::string label = "main";
  std::string url = "index.html";  // a page of the application's own origin
  bool create = true;              // created as soon as the main loop runs
  std::string title;               // empty: an untitled window
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  bool resizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool decorations = true;
  std::optional<Theme> theme;                   // unset: follow the system's light or dark appearance
  std::optional<std::string> background_color;  // unset: the web view's default
  // Web view.
  bool incognito = false;                 // false: website data (local storage) persists in the data folder
  std::optional<std::string> user_agent;  // unset: the web view's own
  std::optional<bool> devtools;           // unset: the shell's rule (off)
  bool javascript_disabled = false;
  std::optional<std::string> proxy_url;
  std::optional<std::string> data_directory;  // unset: the application's data folder
};

struct AppConfiguration {
  std::string product_name;  // the GLib application name
  std::string identifier;    // names the data folder, the window icon and the unique application
  std::vector<WindowSettings> windows;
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
