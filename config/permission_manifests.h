// The permissions that each of the shell's twelve plug-ins defines, compiled in.
//
// Every plug-in command has exactly one "allow-" record and one "deny-" record; a default group
// lists the "allow-" records (or, for "core", the other core manifests' default groups) that a
// grant of "<manifest>:default" brings in.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pictorium {

struct PermissionRecord {
  std::string identifier;  // "allow-read-text", "deny-read-text"
  std::vector<std::string> commands_allow;
  std::vector<std::string> commands_deny;
};

struct PermissionGroup {
  std::string identifier;
  std::string description;
  // A bare member ("allow-load") names a record or group of the same manifest; a member with ':'
  // ("core:window:default") names one of another manifest.
  std::vector<std::string> members;
};

struct PermissionManifest {
  PermissionGroup default_group;
  std::map<std::string, PermissionRecord> records;
  std::map<std::string, PermissionGroup> groups;  // groups besides the default one
};

// Keyed by manifest name: "clipboard-manager", "core", "core:window", "store", ...
using ManifestTable = std::map<std::string, PermissionManifest>;

// "read_text" -> "read-text": the command's part of a record identifier.
std::string record_suffix(std::string_view command);

// The twelve manifests, built afresh from constants on each call.
ManifestTable build_manifest_table();

}  // namespace pictorium
