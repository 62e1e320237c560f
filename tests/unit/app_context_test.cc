#include "app_context.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace pictorium {
namespace {

shell::AppContext build() { return build_app_context(EmbeddedAssetTable::compiled()); }

TEST(BuildAppContext, HoldsTheIdentityAndTheOneMainWindow) {
  const auto context = build();
  const auto& config = context.config;
  EXPECT_EQ(config.product_name, "Pictorium");
  EXPECT_EQ(config.version, "0.1.1");
  EXPECT_EQ(config.identifier, "com.corvane.pictorium");
  ASSERT_EQ(config.windows.size(), 1u);
  const auto& w = config.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Pictorium");
  EXPECT_EQ(w.width, 1120);
  EXPECT_EQ(w.height, 760);
  EXPECT_EQ(w.min_width, 420);
  EXPECT_EQ(w.min_height, 520);
  EXPECT_FALSE(w.max_width.has_value());
  EXPECT_FALSE(w.max_height.has_value());
  EXPECT_FALSE(w.x.has_value());
  EXPECT_FALSE(w.y.has_value());
  EXPECT_FALSE(w.center);
  EXPECT_TRUE(w.create && w.visible && w.focus && w.resizable && w.maximizable && w.minimizable && w.closable);
  EXPECT_TRUE(w.decorations);
  EXPECT_FALSE(w.fullscreen || w.maximized || w.transparent || w.always_on_top);
  EXPECT_FALSE(w.incognito) << "local storage must persist between runs";
  EXPECT_FALSE(w.user_agent.has_value());
  EXPECT_FALSE(w.theme.has_value()) << "follows the system's appearance";
  EXPECT_FALSE(w.devtools.has_value());
}

TEST(BuildAppContext, KeepsTheShellDefaultsForSecurityBuildAndBundle) {
  const auto config = build().config;
  EXPECT_FALSE(config.security.csp.has_value());
  EXPECT_FALSE(config.security.freeze_prototype);
  EXPECT_FALSE(config.security.asset_protocol.enabled);
  EXPECT_TRUE(config.security.asset_protocol.scope.empty());
  EXPECT_FALSE(config.security.isolation_pattern);
  EXPECT_TRUE(config.security.capabilities.empty());
  EXPECT_TRUE(config.security.headers.empty());
  EXPECT_FALSE(config.tray_icon || config.macos_private_api || config.page_global_api || config.use_app_id_as_gtk_id);
  EXPECT_EQ(config.build.frontend_dist, "../dist");
  EXPECT_EQ(config.build.dev_url.scheme, "http");
  EXPECT_EQ(config.build.dev_url.host, "localhost");
  EXPECT_TRUE(config.bundle.active);
  EXPECT_EQ(config.bundle.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                           "icons/128x128@2x.png", "icons/icon.icns",
                                                           "icons/icon.ico"}));
  EXPECT_TRUE(config.facility_settings.empty());
}

TEST(BuildAppContext, ParsesThePackageVersion) {
  const auto package = build().package;
  EXPECT_EQ(package.name, "Pictorium");
  EXPECT_EQ(package.version, (shell::SemVer{0, 1, 1, "", ""}));
  EXPECT_EQ(package.authors, "Corvane");
  EXPECT_EQ(package.description, "Pictorium桌面版");
  EXPECT_EQ(package.package_name, "Pictorium");
}

TEST(BuildAppContext, TheWindowIconIsThePictureOf32x32Png) {
  const auto icon = build().default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // The compiled-in pixels are exactly the PNG's, decoded to straight RGBA.
  const std::string command = "convert '" PICTORIUM_SOURCE_DIR "/icons/32x32.png' -depth 8 rgba:-";
  std::string decoded;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) decoded.append(buffer, n);
  ASSERT_EQ(pclose(pipe), 0);
  ASSERT_EQ(decoded.size(), 4096u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(icon.rgba.data()), icon.rgba.size()), decoded);
  EXPECT_EQ(icon.rgba[3], 0) << "the corners are transparent";
  EXPECT_EQ(icon.rgba[(16 * 32 + 16) * 4 + 3], 255) << "the face is opaque";
}

TEST(BuildAppContext, ServesThePageFromTheEmbeddedTable) {
  const auto context = build();
  ASSERT_NE(context.assets, nullptr);
  const auto index = context.assets->get("/index.html");
  ASSERT_TRUE(index.has_value());
  EXPECT_NE(index->find("<title>Pictorium</title>"), std::string::npos) << "the page title is the window title";
  EXPECT_FALSE(context.assets->get("index.html").has_value());
  ASSERT_NE(context.permissions, nullptr);
}

}  // namespace
}  // namespace pictorium
