/*
 * Assembles the shell's AppContext from compiled-in constants. It fills in the window
 * configuration, the package information with a parsed version, a permission checker resolved from
 * the main window's grant against the manifest table, the default window icon and the embedded
 * asset provider. A version that does not parse, or a grant that does not resolve, throws
 * AppContextError.
 */
#include "app_context.h"

#include <memory>
#include <string>

#include "app_identity.h"
#include "capability_grant.h"
#include "permission_checker.h"
#include "window_icon_pixels.h"

namespace pictorium {
namespace {

// The shell's configuration from the compiled-in values (the first part of the context).
shell::AppConfiguration build_app_configuration() {
  shell::AppConfiguration config;
  config.product_name = std::string(config::kProductName);
  config.identifier = std::string(config::kIdentifier);

  // Exactly one window is configured, and it uses the main-window constants.
  shell::WindowSettings main;  // every setting not named here keeps the shell's default
  main.label = std::string(config::kMainWindowLabel);
  main.url = std::string(config::kMainWindowUrl);
  main.title = config.product_name;
  main.width = config::kMainWindowWidth;
  main.height = config::kMainWindowHeight;
  main.min_width = config::kMainWindowMinWidth;
  main.min_height = config::kMainWindowMinHeight;
  config.windows.push_back(std::move(main));
  return config;
}

}  // namespace

shell::AppContext build_app_context(EmbeddedAssetTable assets) {
  shell::AppContext context;
  context.config = build_app_configuration();
  // When a later check throws, the unique_ptr frees the provider. On success it is moved into the
  // context last.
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

  // The result holds either the resolved set or a ResolveError, whose text becomes the exception's
  // message.
  auto permissions = resolve_grant(main_window_grant(), build_manifest_table());
  if (auto* error = std::get_if<ResolveError>(&permissions)) throw AppContextError(error->text);
  context.permissions = make_permission_checker(std::get<ResolvedPermissionSet>(std::move(permissions)));

  context.default_window_icon = shell::WindowIcon{
      .rgba = config::kWindowIconRgba, .width = config::kWindowIconSize, .height = config::kWindowIconSize};
  context.assets = std::move(provider);
  return context;
}

}  // namespace pictorium
