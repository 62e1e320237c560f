/*
 * Checks what build_app_context makes of the compiled-in asset table. It covers the product's
 * identity and its single main window's settings, and the package fields with the version taken
 * whole from config::kVersion. It compares the default window icon pixel for pixel with a decode
 * of icons/32x32.png, and checks that the asset provider serves the page by its absolute path.
 * Each test builds a fresh context through build().
 */
#include "app_context.h"

#include "app_version.h"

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
  EXPECT_TRUE(w.create && w.visible && w.focus && w.resizable && w.closable);
  EXPECT_TRUE(w.decorations);
  EXPECT_FALSE(w.fullscreen || w.maximized);
  EXPECT_FALSE(w.incognito) << "local storage must persist between runs";
  EXPECT_FALSE(w.user_agent.has_value());
  EXPECT_FALSE(w.theme.has_value()) << "follows the system's appearance";
  EXPECT_FALSE(w.devtools.has_value());
}

TEST(BuildAppContext, ParsesThePackageVersion) {
  const auto package = build().package;
  EXPECT_EQ(package.name, "Pictorium");
  EXPECT_EQ(package.version.to_string(), config::kVersion) << "the version of config/version.txt, whole";
  EXPECT_EQ(package.authors, "Corvane");
  EXPECT_EQ(package.description, "Pictorium桌面版");
  EXPECT_EQ(package.package_name, "Pictorium");
}

TEST(BuildAppContext, TheWindowIconIsThePictureOf32x32Png) {
  const auto icon = build().default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // 32 by 32 pixels at four bytes each make 4096.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // The compiled-in pixels are exactly the PNG's, decoded to straight RGBA.
  const std::string command = "convert '" PICTORIUM_SOURCE_DIR "/icons/32x32.png' -depth 8 rgba:-";
  std::string decoded;
  // ImageMagick's convert writes the raw 8-bit RGBA bytes to its standard output, read here until
  // fread returns 0.
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) decoded.append(buffer, n);
  // A zero from pclose means convert exited with status 0.
  ASSERT_EQ(pclose(pipe), 0);
  ASSERT_EQ(decoded.size(), 4096u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(icon.rgba.data()), icon.rgba.size()), decoded);
  // Byte 3 is the alpha of the top-left pixel.
  EXPECT_EQ(icon.rgba[3], 0) << "the corners are transparent";
  // (16 * 32 + 16) * 4 + 3 = 2115 is the alpha byte of the pixel at row 16, column 16, the icon's
  // middle.
  EXPECT_EQ(icon.rgba[(16 * 32 + 16) * 4 + 3], 255) << "the face is opaque";
}

TEST(BuildAppContext, ServesThePageFromTheEmbeddedTable) {
  const auto context = build();
  ASSERT_NE(context.assets, nullptr);
  const auto index = context.assets->get("/index.html");
  ASSERT_TRUE(index.has_value());
  EXPECT_NE(index->find("<title>Pictorium</title>"), std::string::npos) << "the page title is the window title";
  // Keys carry a leading slash, so the relative name finds nothing.
  EXPECT_FALSE(context.assets->get("index.html").has_value());
  ASSERT_NE(context.permissions, nullptr);
}

}  // namespace
}  // namespace pictorium
