/*
 * Checks that the "main" window's capability grant, resolved against the built-in manifest table,
 * yields exactly the expected plug-in commands. build_manifest_table supplies, per manifest, one
 * allow and one deny record for each command plus a default group. main_window_grant names the
 * permissions and window patterns. resolve_grant combines the two into either a
 * ResolvedPermissionSet keyed "plugin:<name>|<command>" or a ResolveError, and set_allows answers
 * a key for a given call origin. Further cases cover deny precedence, references that lead
 * nowhere, a self-including group and GlobPattern matching of window labels.
 */
#include "capability_grant.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace pictorium {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// The commands the page of "main" may call, per plug-in, written out independently of the
// manifests so that a slip in either shows up here.
const std::map<std::string, std::vector<std::string>> kGranted = {
    {"app",
     {"ambrix_version", "bundle_type", "identifier", "name", "register_listener", "remove_listener",
      "supports_multiple_windows", "version"}},
    {"clipboard-manager", {"read_text", "write_text"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
      "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
      "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
      "set_text", "text"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"store",
     {"clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload", "reset",
      "save", "set", "values"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
      "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
      "set_visible"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
      "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
      "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
      "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position",
      "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "theme", "title"}},
};

// Resolves the stock grant against a fresh table; on a ResolveError it records a non-fatal failure
// with the error text and returns an empty set, so later assertions fail on content instead of on
// a bad variant access.
ResolvedPermissionSet resolve_main() {
  auto result = resolve_grant(main_window_grant(), build_manifest_table());
  if (auto* error = std::get_if<ResolveError>(&result)) {
    ADD_FAILURE() << error->text;
    return {};
  }
  return std::get<ResolvedPermissionSet>(std::move(result));
}

// Rows are written in name order because the table is walked in iteration order and each row is
// compared with the next manifest. Worked number: the command counts 6+0+15+4+5+22+8+1+12+18+78+14
// sum to 183, and at two records each that gives the 366 checked at the end.
TEST(ManifestTable, HoldsTheTwelvePlugInsWithTheirCountsAndDefaults) {
  struct Row {
    std::string name;
    std::size_t commands;
    std::size_t default_members;
  };
  // "core" owns no commands, only a default group that gathers nine other manifests' defaults; for
  // every other manifest but clipboard-manager, the default size equals that plug-in's granted
  // list length in kGranted.
  const std::vector<Row> rows = {
      {"clipboard-manager", 6, 0}, {"core", 0, 9},       {"core:app", 15, 8},     {"core:event", 4, 4},
      {"core:image", 5, 5},        {"core:menu", 22, 22}, {"core:path", 8, 8},     {"core:resources", 1, 1},
      {"core:tray", 12, 12},       {"core:webview", 18, 4}, {"core:window", 78, 28}, {"store", 14, 14},
  };
  const ManifestTable table = build_manifest_table();
  ASSERT_EQ(table.size(), rows.size());
  std::size_t all_records = 0;
  auto manifest = table.begin();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(manifest->first, row.name) << "the table is ordered by name";
    EXPECT_EQ(manifest->second.records.size(), 2 * row.commands) << "one allow and one deny per command";
    EXPECT_EQ(manifest->second.default_group.identifier, "default");
    EXPECT_EQ(manifest->second.default_group.members.size(), row.default_members);
    EXPECT_THAT(manifest->second.groups, IsEmpty());
    // Each record carries exactly one command on the side its prefix names, its other side is
    // empty, and its identifier is that prefix plus record_suffix of the command.
    for (const auto& [identifier, record] : manifest->second.records) {
      const bool allow = identifier.starts_with("allow-");
      const auto& commands = allow ? record.commands_allow : record.commands_deny;
      ASSERT_EQ(commands.size(), 1u) << identifier;
      EXPECT_EQ(identifier, (allow ? "allow-" : "deny-") + record_suffix(commands.front()));
      EXPECT_THAT(allow ? record.commands_deny : record.commands_allow, IsEmpty()) << identifier;
    }
    all_records += manifest->second.records.size();
    ++manifest;
  }
  EXPECT_EQ(all_records, 366u);
  // ElementsAre checks order, so the core group's members must keep this exact sequence, not a
  // sorted one.
  EXPECT_THAT(table.at("core").default_group.members,
              ElementsAre("core:path:default", "core:event:default", "core:window:default",
                          "core:webview:default", "core:app:default", "core:image:default",
                          "core:resources:default", "core:menu:default", "core:tray:default"));
  // A deny record exists even for a command the grant never allows; the clipboard's image read is
  // checked here by its record name.
  EXPECT_THAT(table.at("clipboard-manager").records,
              testing::Contains(testing::Key("deny-read-image")));
}

// The expected keys drop the "core:" of the manifest name. Worked number: the kGranted lists hold
// 8+2+4+5+22+8+1+14+12+4+28 = 108 commands.
TEST(ResolvedPermissionSet, EqualsTheGrantedTableWithOneLocalMainEntryPerKey) {
  std::vector<std::string> want;
  for (const auto& [plugin, commands] : kGranted) {
    for (const auto& command : commands) want.push_back("plugin:" + plugin + "|" + command);
  }
  std::sort(want.begin(), want.end());
  ASSERT_EQ(want.size(), 108u);

  const ResolvedPermissionSet set = resolve_main();
  std::vector<std::string> got;
  // Keys are collected in the set's own iteration order, so equality with the sorted list also
  // requires allowed_commands to iterate in sorted key order.
  for (const auto& [key, entries] : set.allowed_commands) {
    got.push_back(key);
    SCOPED_TRACE(key);
    // Each key must come from exactly one entry, local, scoped to the window label "main" alone,
    // with no web-view or remote-URL scope.
    ASSERT_EQ(entries.size(), 1u);
    const AllowedCommandEntry& entry = entries.front();
    EXPECT_EQ(entry.origin, AllowedCommandEntry::Origin::kLocal);
    ASSERT_EQ(entry.windows.size(), 1u);
    EXPECT_EQ(entry.windows.front().text(), "main");
    EXPECT_THAT(entry.webviews, IsEmpty());
    EXPECT_THAT(entry.remote_urls, IsEmpty());
  }
  EXPECT_EQ(got, want);
  // The stock grant names no deny records, so nothing is denied.
  EXPECT_THAT(set.denied_commands, IsEmpty());
}

TEST(ResolvedPermissionSet, AllowsOnlyTheGrantedCommandsFromTheLocalPageInMain) {
  const ResolvedPermissionSet set = resolve_main();
  // A call from the bundled page of window "main" inside web view "main"; every case below is
  // asked with this same origin, so only the key varies.
  const CallOrigin main_local{.window = "main", .webview = "main", .local = true};
  struct Case {
    std::string key;
    bool allowed;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"plugin:clipboard-manager|read_text", true, "plain-text read is granted by its own record"},
      {"plugin:clipboard-manager|write_text", true, "plain-text write is granted by its own record"},
      {"plugin:clipboard-manager|read_image", false, "the clipboard's default group is empty"},
      {"plugin:clipboard-manager|write_image", false, "not granted"},
      {"plugin:clipboard-manager|write_html", false, "not granted"},
      {"plugin:clipboard-manager|clear", false, "not granted"},
      {"plugin:window|title", true, "in the window defaults"},
      {"plugin:window|set_title", false, "a window setter is outside the defaults"},
      {"plugin:window|close", false, "closing is outside the defaults"},
      {"plugin:webview|webview_size", true, "in the web-view defaults"},
      {"plugin:webview|create_webview", false, "creating web views is outside the defaults"},
      {"plugin:app|version", true, "in the app defaults"},
      {"plugin:app|app_hide", false, "hiding the app is outside the defaults"},
      {"plugin:resources|close", true, "the one resources command"},
      {"plugin:camera|snap", false, "a plug-in without a manifest"},
      {"plugin:core:window|title", false, "keys drop the \"core:\" of the manifest name"},
      {"plugin:window|title ", false, "the key is looked up whole and exact"},
      {"download_https_file", false, "the application's own commands are not in the set"},
  };
  // SCOPED_TRACE attaches the reason to any failure, and the key is printed with it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(set_allows(set, c.key, main_local), c.allowed) << c.key;
  }
  // Every store command is granted, so each must pass.
  for (const auto& command : kGranted.at("store")) {
    EXPECT_TRUE(set_allows(set, "plugin:store|" + command, main_local)) << command;
  }
}

// The same granted key is refused when any part of the origin moves outside the grant: another
// label, a longer label, only a web-view label, or a non-local URL.
TEST(ResolvedPermissionSet, RefusesAGrantedCommandFromAnotherWindowOrARemoteOrigin) {
  const ResolvedPermissionSet set = resolve_main();
  const std::string key = "plugin:store|get";
  EXPECT_TRUE(set_allows(set, key, {.window = "main", .local = true}));
  EXPECT_FALSE(set_allows(set, key, {.window = "settings", .local = true}));
  EXPECT_FALSE(set_allows(set, key, {.window = "main2", .local = true}))
      << "\"main\" has no wildcard, so it matches nothing longer";
  EXPECT_FALSE(set_allows(set, key, {.window = "", .webview = "main", .local = true}))
      << "no web-view patterns are granted";
  EXPECT_FALSE(set_allows(set, key, {.window = "main", .local = false, .url = "https://evil.example"}));
}

// Appending the store's deny-save record to the stock grant must override the allow that the store
// default gives for save, while load, allowed by the same default, stays allowed.
TEST(ResolvedPermissionSet, ADeniedEntryWinsOverAnAllowedOne) {
  ManifestTable table = build_manifest_table();
  CapabilityGrant grant = main_window_grant();
  grant.permissions.push_back("store:deny-save");
  auto result = resolve_grant(grant, table);
  ASSERT_TRUE(std::holds_alternative<ResolvedPermissionSet>(result));
  const auto& set = std::get<ResolvedPermissionSet>(result);
  EXPECT_FALSE(set_allows(set, "plugin:store|save", {.window = "main", .local = true}));
  EXPECT_TRUE(set_allows(set, "plugin:store|load", {.window = "main", .local = true}));
}

TEST(ResolveGrant, FailsOnReferencesThatLeadNowhere) {
  struct Case {
    std::vector<std::string> permissions;
    std::vector<std::string> windows;
    std::string error;
  };
  // In order: a manifest that does not exist, a record missing from a manifest that does, a
  // reference with no manifest part, and a window pattern ending in a lone escape backslash, which
  // GlobPattern::parse also rejects.
  const std::vector<Case> cases = {
      {{"camera:default"}, {"main"}, "permission manifest `camera` not found"},
      {{"store:allow-fly"}, {"main"}, "permission `store:allow-fly` not found"},
      {{"default"}, {"main"}, "permission reference `default` names no manifest"},
      {{"store:default"}, {"ma\\"}, "invalid label pattern `ma\\`"},
  };
  for (const Case& c : cases) {
    CapabilityGrant grant = main_window_grant();
    grant.permissions = c.permissions;
    grant.windows = c.windows;
    auto result = resolve_grant(grant, build_manifest_table());
    ASSERT_TRUE(std::holds_alternative<ResolveError>(result)) << c.error;
    EXPECT_EQ(std::get<ResolveError>(result).text, c.error);
  }
}

// The store's default group is made to list itself, so resolve_grant must detect the cycle and
// report it instead of expanding forever.
TEST(ResolveGrant, FailsOnAGroupThatIncludesItself) {
  ManifestTable table = build_manifest_table();
  table.at("store").default_group.members.push_back("store:default");
  CapabilityGrant grant = main_window_grant();
  auto result = resolve_grant(grant, table);
  ASSERT_TRUE(std::holds_alternative<ResolveError>(result));
  EXPECT_EQ(std::get<ResolveError>(result).text, "permission group `store:default` includes itself");
}

// Exact matching is case-sensitive, "*" matches any run including none, "?" exactly one character,
// and a backslash makes the next character literal.
TEST(GlobPattern, MatchesLabels) {
  struct Case {
    const char* pattern;
    const char* label;
    bool matches;
  };
  const Case cases[] = {
      {"main", "main", true},   {"main", "Main", false},   {"main", "mai", false},
      {"main-*", "main-2", true}, {"main-*", "main-", true}, {"*", "", true},
      {"m?in", "main", true},   {"m?in", "min", false},    {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false}, {"\\*", "*", true},      {"\\*", "x", false},
  };
  for (const Case& c : cases) {
    auto pattern = GlobPattern::parse(c.pattern);
    ASSERT_TRUE(pattern.has_value()) << c.pattern;
    EXPECT_EQ(pattern->matches(c.label), c.matches) << c.pattern << " vs " << c.label;
  }
  EXPECT_FALSE(GlobPattern::parse("main\\").has_value());
}

}  // namespace
}  // namespace pictorium
