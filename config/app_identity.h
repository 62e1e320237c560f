// The product's whole configuration as one record: identity, window, build and bundle values,
// compiled in. build_app_context hands the shell what it honours (identity and window); the build
// and bundle values document how the product is built and packaged, and no code reads them. Every
// window setting not named here keeps the shell's default (shell/include/shell/config.h).
#pragma once

#include <array>
#include <string_view>

#include "app_version.h"  // kVersion, generated from config/version.txt

namespace pictorium::config {

// Identity.
inline constexpr std::string_view kProductName = "Pictorium";
// The identifier also names the application on the session bus, where it is unique: a second
// launch hands over to the running one.
inline constexpr std::string_view kIdentifier = "com.corvane.pictorium";

// The one window. Logical pixels; the sizes are the page's (the menu bar comes on top).
inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kMainWindowUrl = "index.html";
inline constexpr double kMainWindowWidth = 1120;
inline constexpr double kMainWindowHeight = 760;
inline constexpr double kMainWindowMinWidth = 420;
inline constexpr double kMainWindowMinHeight = 520;

// Build settings. The built application always takes its page from the embedded asset table; the
// development server is for `npx vite` alone.
inline constexpr std::string_view kFrontendDist = "../dist";
inline constexpr std::string_view kDevUrl = "http://localhost:1420";

// The bundle's icon list, in order. The files are drawn by icons/make-icons.sh.
inline constexpr std::array<std::string_view, 5> kBundleIcons = {
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico",
};

// Package information. The name is the product name.
inline constexpr std::string_view kPackageAuthors = "Corvane";
inline constexpr std::string_view kPackageDescription = "Pictorium桌面版";
inline constexpr std::string_view kPackageName = "Pictorium";

}  // namespace pictorium::config
