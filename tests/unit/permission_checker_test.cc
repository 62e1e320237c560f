/*
 * Tests the permission checker built by resolving the main window's grant against the manifest
 * table. Each query passes a plug-in, a command, the window label, a flag and the page origin. The
 * checker must allow only the commands the grant covers, and only for the main window with the
 * shell's own origin. A last test pins the refusal text, which quotes the command as the page
 * wrote it.
 */
#include "permission_checker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shell {
namespace {

std::unique_ptr<PermissionChecker> main_window_checker() {
  // resolve_grant answers with a variant. If it holds no ResolvedPermissionSet, EXPECT_TRUE
  // records that, and std::get below throws bad_variant_access, which ends the calling test.
  auto set = pictorium::resolve_grant(pictorium::main_window_grant(), pictorium::build_manifest_table());
  EXPECT_TRUE(std::holds_alternative<pictorium::ResolvedPermissionSet>(set));
  return pictorium::make_permission_checker(std::get<pictorium::ResolvedPermissionSet>(std::move(set)));
}

// The origin the page is served from; every query that must be allowed passes it.
constexpr std::string_view kOwnOrigin = "pictorium://localhost";

TEST(PermissionChecker, DecidesEachPlugInCallOfThePageInMain) {
  const auto checker = main_window_checker();
  struct Case {
    std::string plugin;
    std::string command;
    bool allowed;
    const char* why;
  };
  // clipboard-manager is granted command by command, store as a whole, and window, webview and app
  // only their defaults. A plug-in without a manifest and a prefixed name match nothing.
  const std::vector<Case> cases = {
      {"clipboard-manager", "read_text", true, "granted by its own record"},
      {"clipboard-manager", "write_text", true, "granted by its own record"},
      {"clipboard-manager", "read_image", false, "the facility is registered but the command not granted"},
      {"clipboard-manager", "write_image", false, "not granted"},
      {"clipboard-manager", "write_html", false, "not granted"},
      {"clipboard-manager", "clear", false, "not granted"},
      {"store", "clear", true, "every store command, also those the page never sends"},
      {"store", "reset", true, "every store command"},
      {"window", "title", true, "a window default"},
      {"window", "set_title", false, "outside the window defaults"},
      {"window", "close", false, "outside the window defaults"},
      {"webview", "webview_size", true, "a web-view default"},
      {"webview", "create_webview", false, "outside the web-view defaults"},
      {"app", "version", true, "an app default"},
      {"app", "app_hide", false, "outside the app defaults"},
      {"camera", "snap", false, "a plug-in without a manifest"},
      {"core:window", "title", false, "plug-in names carry no \"core:\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(checker->allows(c.plugin, c.command, "main", true, kOwnOrigin), c.allowed)
        << c.plugin << "|" << c.command;
  }
  // The full list of store commands. Each must be allowed, because the grant covers the whole
  // store plug-in.
  for (const char* command : {"load", "get_store", "get", "set", "has", "delete", "clear", "reset", "keys",
                              "values", "entries", "length", "reload", "save"}) {
    EXPECT_TRUE(checker->allows("store", command, "main", true, kOwnOrigin)) << command;
  }
}

// Each call asks for a command granted to the main page and changes only where the call comes
// from: the window, or the flag together with the origin.
TEST(PermissionChecker, RefusesGrantedCommandsFromElsewhere) {
  const auto checker = main_window_checker();
  EXPECT_FALSE(checker->allows("clipboard-manager", "read_text", "other", true, kOwnOrigin))
      << "another window";
  EXPECT_FALSE(checker->allows("clipboard-manager", "read_text", "", true, kOwnOrigin)) << "no window";
  EXPECT_FALSE(checker->allows("clipboard-manager", "read_text", "main", false, "https://example.com"))
      << "a remote page in the main window";
  // This origin begins with the own origin's text, so matching it by prefix would not be enough to
  // refuse it.
  EXPECT_FALSE(checker->allows("store", "load", "main", false, "pictorium://localhost.evil.example"))
      << "a remote page that looks like our origin";
}

// The text carries the whole plugin:name|command form the page sent, not the separate plug-in and
// command that allows() takes.
TEST(PermissionChecker, RefusalTextNamesTheCommandAsThePageSentIt) {
  EXPECT_EQ(command_not_allowed("plugin:clipboard-manager|read_image"),
            "Command plugin:clipboard-manager|read_image not allowed by ACL");
}

}  // namespace
}  // namespace shell
