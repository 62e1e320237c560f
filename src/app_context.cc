#include "app_context.h"

#include <memory>
#include <string>

#include "app_identity.h"
#include "capability_grant.h"
#include "shell/permission_checker.h"
#include "window_icon_pixels.h"

namespace pictorium {
namespace {

// The shell's configuration from the compiled-in values (the first part of the context).
shell::AppConfiguration build_app_configuration() {
  shell::AppConfiguration config;
  config.product_name = std::string(config::kProductName);
  config.version = std::string(config::kVersion);
  config.identifier = std::string(config::kIdentifier);

  shell::WindowSettings main;  // every setting not named here keeps the shell's default
  main.label = std::string(config::kMainWindowLabel);
  main.url = std::string(config::kMainWindowUrl);
  main.title = config.product_name;
  main.width = config::kMainWindowWidth;
  main.height = config::kMainWindowHeight;
  main.min_width = config::kMainWindowMinWidth;
  main.min_height = config::kMainWindowMinHeight;
  config.windows.push_back(std::move(main));

  const auto dev_url = shell::Url::parse(config::kDevUrl);
  if (!dev_url) throw AppContextError("invalid development server address: " + std::string(config::kDevUrl));
  config.build.dev_url = *dev_url;
  config.build.frontend_dist = std::string(config::kFrontendDist);

  config.bundle.active = true;
  for (const auto icon : config::kBundleIcons) config.bundle.icons.emplace_back(icon);
  return config;
}

}  // namespace

shell::AppContext build_app_context(EmbeddedAssetTable assets) {
  shell::AppContext context;
  context.config = build_app_configuration();
  auto provider = std::make_unique<EmbeddedAssetProvider>(assets);

  const auto version = shell::SemVer::parse(config::kVersion);
  if (!version) throw AppContextError("invalid version: " + std::string(config::kVersion));
  context.package = shell::PackageInformation{
      .name = std::string(config::kProductName),
      .version = *version,
      .authors = config::kPackageAuthors,
      .description = config::kPackageDescription,
      .package_name = config::kPackageName,
  };

  ManifestTable manifests = build_manifest_table();
  auto permissions = resolve_grant(main_window_grant(), manifests);
  if (auto* error = std::get_if<ResolveError>(&permissions)) throw AppContextError(error->text);
  context.permissions = shell::make_permission_checker(
      std::move(manifests), std::get<ResolvedPermissionSet>(std::move(permissions)));

  context.default_window_icon = shell::WindowIcon{
      .rgba = config::kWindowIconRgba, .width = config::kWindowIconSize, .height = config::kWindowIconSize};
  context.assets = std::move(provider);
  return context;
}

}  // namespace pictorium
